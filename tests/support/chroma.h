// The pitch classes a stretch of audio holds (its chroma), measured in the registers where songs keep their
// harmony, and how a chord fits it. Energy per semitone by the Goertzel algorithm. Pitch classes count in
// semitones above A, as the song documents' pitches do (A 0, C 3, F 8, G 10).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace lumarel::testing {

using Chroma = std::array<double, 12>;

// The energy of each semitone from A 440 between `lowest` and `highest`, summed by pitch class, over
// frames of 4,096 samples (93 ms, hop 2,048) under a Hann window, normalised to a sum of 1 (all 0 for
// silence). Frames shorter than a note keep a bass of repeated short notes from reading as the harmonics of
// its repetition rate. The defaults, A2 (110 Hz) to G#4 (415 Hz), are the bass and middle registers,
// below every stinger the bank transposes to a chord.
inline Chroma chroma(std::span<const float> stereo, double fs, int lowest = -24, int highest = -1) {
  constexpr std::size_t kFrame = 4096, kHop = 2048;
  const std::size_t n = stereo.size() / 2;
  std::vector<double> window(kFrame);
  for (std::size_t i = 0; i < kFrame; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kFrame);
  std::vector<double> frame(kFrame);
  Chroma c{};
  for (std::size_t start = 0; start + kFrame <= n; start += kHop) {
    for (std::size_t i = 0; i < kFrame; ++i)
      frame[i] =
          window[i] * 0.5 * (static_cast<double>(stereo[2 * (start + i)]) + stereo[2 * (start + i) + 1]);
    for (int semitone = lowest; semitone <= highest; ++semitone) {
      const double k = 2 * std::cos(2 * std::numbers::pi * 440.0 * std::pow(2.0, semitone / 12.0) / fs);
      double s1 = 0, s2 = 0;
      for (double x : frame) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
      }
      c[static_cast<std::size_t>((semitone % 12 + 12) % 12)] += s1 * s1 + s2 * s2 - k * s1 * s2;
    }
  }
  double total = 0;
  for (double v : c) total += v;
  if (total > 0)
    for (double& v : c) v /= total;
  return c;
}

inline double at(const Chroma& c, int pitch_class) {
  return c[static_cast<std::size_t>((pitch_class % 12 + 12) % 12)];
}

// The share of the chroma on the notes of a chord shape (semitones above its root) built on `root`.
inline double share_of(const Chroma& c, int root, std::span<const int> shape) {
  double share = 0;
  for (int interval : shape) share += at(c, root + interval);
  return share;
}

// How many of the twelve roots give `shape` a larger share than `root` does: 0 when it fits best.
inline int shape_rank(const Chroma& c, int root, std::span<const int> shape) {
  int above = 0;
  for (int r = 0; r < 12; ++r)
    if (share_of(c, r, shape) > share_of(c, root, shape)) ++above;
  return above;
}

// How many pitch classes hold more of the chroma than `pitch_class`: 0 for the strongest.
inline int rank_of(const Chroma& c, int pitch_class) {
  int above = 0;
  for (int p = 0; p < 12; ++p)
    if (at(c, p) > at(c, pitch_class)) ++above;
  return above;
}

}  // namespace lumarel::testing
