// Breakpoints shared by notes, sounds and drawn waves.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace music::track {

// The shape of one segment: two flags, ease in and ease out.
//   linear (none): x    ease-in: 1 - cos(x*pi/2)    ease-out: sin(x*pi/2)    ease (both): (1 - cos(x*pi))/2
struct Curve {
  bool ease_in = false;
  bool ease_out = false;

  static constexpr Curve linear() { return {false, false}; }
  static constexpr Curve in() { return {true, false}; }
  static constexpr Curve out() { return {false, true}; }
  static constexpr Curve ease() { return {true, true}; }
  bool operator==(const Curve&) const = default;
};

// The curve word: "linear", "ease-in", "ease-out" or "ease".
std::string_view curve_name(Curve curve);
// The curve of a curve word, or nullopt for any other word.
std::optional<Curve> curve_from_name(std::string_view word);

// One breakpoint: position (a fraction of a note or of a wave cycle, 0..1), value, and the shape of
// the segment that starts here.
struct WavePoint {
  float position = 0.0f;
  float value = 0.0f;
  Curve curve = Curve::ease();
  bool operator==(const WavePoint&) const = default;
};

}  // namespace music::track
