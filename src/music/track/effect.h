// Layer effects: one "@effect" line of a layer.
//
//   @effect lowpass 1800                  cutoff Hz
//   @effect lowpass param focus 400 4000  the cutoff follows a game parameter from min to max
//   @effect echo 0.3 0.4 0.25             delay s, feedback, mix
//   @effect reverb hall                   a "# Reverb" preset, or room_size decay mix predelay
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "music/track/error.h"
#include "util/result.h"

namespace music::track {

struct Lowpass {
  float cutoff = 0.0f;  // Hz
  bool operator==(const Lowpass&) const = default;
};
struct LowpassParam {
  std::string param;
  float min_cutoff = 0.0f;  // Hz at parameter 0
  float max_cutoff = 0.0f;  // Hz at parameter 1
  bool operator==(const LowpassParam&) const = default;
};
struct Highpass {
  float cutoff = 0.0f;
  bool operator==(const Highpass&) const = default;
};
struct HighpassParam {
  std::string param;
  float min_cutoff = 0.0f;
  float max_cutoff = 0.0f;
  bool operator==(const HighpassParam&) const = default;
};
struct Echo {
  float delay = 0.0f;  // seconds
  float feedback = 0.0f;
  float mix = 0.0f;
  bool operator==(const Echo&) const = default;
};
struct DelaySync {
  float beats = 0.0f;  // delay in beats
  float feedback = 0.0f;
  float mix = 0.0f;
  bool operator==(const DelaySync&) const = default;
};
struct TremoloEffect {
  float rate = 0.0f;  // Hz
  float depth = 0.0f;
  bool operator==(const TremoloEffect&) const = default;
};
struct Bitcrusher {
  float bits = 0.0f;
  bool operator==(const Bitcrusher&) const = default;
};
struct Compressor {
  float threshold = 0.0f;
  float ratio = 0.0f;
  float attack = 0.0f;
  float release = 0.0f;
  bool operator==(const Compressor&) const = default;
};
struct Eq {
  float low_db = 0.0f;
  float high_db = 0.0f;
  float low_freq = 0.0f;   // Hz
  float high_freq = 0.0f;  // Hz
  bool operator==(const Eq&) const = default;
};
// Reverb with its values; a line that gives only room_size takes the defaults below.
struct Reverb {
  float room_size = 0.0f;
  float decay = 0.5f;
  float mix = 0.3f;
  float predelay = 0.0f;  // seconds
  bool operator==(const Reverb&) const = default;
};
// Reverb with the values of a "# Reverb" preset, looked up at render time.
struct ReverbPresetRef {
  std::string preset;
  bool operator==(const ReverbPresetRef&) const = default;
};

using Effect = std::variant<Lowpass, LowpassParam, Highpass, HighpassParam, Echo, DelaySync, TremoloEffect,
                            Bitcrusher, Compressor, Eq, Reverb, ReverbPresetRef>;

// Whether a reverb's room size and predelay lie within kMaxReverbRoom and kMaxReverbPredelay
// (limits.h): "reverb room_size '{v}' is past the largest (4)", "reverb predelay '{v}' is past the
// largest (2 seconds)". NaN counts as past.
util::Result<void, ParseError> check_reverb_limits(float room_size, float predelay, std::size_t line);

// Reads the text after "@effect".
util::Result<Effect, ParseError> parse_effect(std::string_view text, std::size_t line);
// The canonical text after "@effect".
std::string effect_text(const Effect& effect);

}  // namespace music::track
