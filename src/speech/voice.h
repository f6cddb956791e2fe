// Voice: the timbre of a singer, four numbers.
//
// Presets by name (case-insensitive):
//
//   name      formant scale  softness  breath  vibrato
//   male      1.0            0.32      0.11    0.28
//   female    1.17           0.4       0.16    0.42
//   child     1.35           0.44      0.2     0.5
//   robot     1.0            0.05      0.0     0.0
//   ghost     0.92           0.7       0.65    0.9
//
// `from_gender` blends between male (0) and female (1).
#pragma once

#include <string_view>

#include "speech/error.h"
#include "util/result.h"

namespace speech {

struct Voice {
  float formant_scale = 1.0f;  // multiplies every formant frequency; used clamped to 0.25 .. 4
  float softness = 0.32f;      // 0 .. 1: lengthens the closing phase of the glottal pulse (darker, smoother)
  float breath = 0.11f;        // 0 .. 1: share of noise in the glottal source
  float vibrato = 0.28f;       // 0 .. 1: vibrato depth, scaled by the caller's vibrato amount (SingOptions)

  // One of "male", "female", "child", "robot", "ghost" in any case; otherwise
  // "unknown voice '<name>' (male, female, child, robot, ghost)".
  static util::Result<Voice, SpeechError> preset(std::string_view name);
  // g in 0 .. 1 (clamped): (1 + 0.17 g, 0.32 + 0.08 g, 0.11 + 0.05 g, 0.28 + 0.14 g).
  static Voice from_gender(float g);

  bool operator==(const Voice&) const = default;
};

}  // namespace speech
