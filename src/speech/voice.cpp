/*
 * Finds a ready-made timbre by name in a fixed table, or computes one on the line between its male
 * and female rows. Both ways return a fresh Voice by value.
 */
#include "speech/voice.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace speech {

namespace {

struct Preset {
  const char* name;
  Voice voice;
};

constexpr Preset kPresets[] = {
    {"male", {1.0f, 0.32f, 0.11f, 0.28f}}, {"female", {1.17f, 0.4f, 0.16f, 0.42f}},
    {"child", {1.35f, 0.44f, 0.2f, 0.5f}}, {"robot", {1.0f, 0.05f, 0.0f, 0.0f}},
    {"ghost", {0.92f, 0.7f, 0.65f, 0.9f}},
};

}  // namespace

util::Result<Voice, SpeechError> Voice::preset(std::string_view name) {
  std::string lowered(name);
  // std::tolower is undefined for negative values, hence the unsigned char parameter.
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& p : kPresets) {
    if (lowered == p.name) return p.voice;
  }
  return util::fail(SpeechError::unknown_voice(std::string(name)));
}

Voice Voice::from_gender(float g) {
  g = std::clamp(g, 0.0f, 1.0f);
  // At g = 0.5 this gives 1.085, 0.36, 0.135, 0.35; at 1 it must match the female row.
  return {1.0f + 0.17f * g, 0.32f + 0.08f * g, 0.11f + 0.05f * g, 0.28f + 0.14f * g};
}

}  // namespace speech
