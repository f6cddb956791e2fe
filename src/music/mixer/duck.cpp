/*
 * Computes a per-frame gain that lowers music around a voice. add_voice turns voices into one
 * waiting and one holding count, and step uses up those counts while moving the gain.
 */
#include "music/mixer/duck.h"

#include <algorithm>
#include <cmath>

#include "music/mixer/shared_mix.h"

namespace music::mixer {
namespace {

constexpr std::uint64_t kDownFrames = static_cast<std::uint64_t>(kDuckDownSeconds * kSampleRate);
constexpr std::uint64_t kUpFrames = static_cast<std::uint64_t>(kDuckUpSeconds * kSampleRate);
constexpr float kDownStep = (1.0f - kDuckGain) / static_cast<float>(kDownFrames);
constexpr float kUpStep = (1.0f - kDuckGain) / static_cast<float>(kUpFrames);

}  // namespace

std::uint64_t sounding_frames(std::span<const float> stereo) noexcept {
  // Scanning from the end cuts only the quiet tail; quiet gaps inside the voice still count.
  for (std::size_t i = stereo.size(); i >= 2; i -= 2) {
    if (std::fabs(stereo[i - 2]) > kVoiceFloor || std::fabs(stereo[i - 1]) > kVoiceFloor) return i / 2;
  }
  return 0;
}

void Duck::add_voice(std::uint64_t delay, std::uint64_t frames) noexcept {
  if (frames == 0) return;
  // The ramp starts early enough to finish as the voice begins. With a shorter delay it starts at
  // once and overlaps the voice.
  const std::uint64_t start = delay > kDownFrames ? delay - kDownFrames : 0;
  const std::uint64_t end = delay + frames;
  if (wait + hold == 0) {
    wait = start;
    hold = end - start;
    return;
  }
  // The union also covers any gap: frames 100 to 300 joined with 400 to 500 give wait 100 and hold
  // 400.
  const std::uint64_t merged_start = std::min(wait, start);
  const std::uint64_t merged_end = std::max(wait + hold, end);
  wait = merged_start;
  hold = merged_end - merged_start;
}

float Duck::step() noexcept {
  bool down = false;
  if (wait > 0) {
    --wait;
  } else if (hold > 0) {
    --hold;
    down = true;
  }
  gain = down ? std::max(kDuckGain, gain - kDownStep) : std::min(1.0f, gain + kUpStep);
  return gain;
}

}  // namespace music::mixer
