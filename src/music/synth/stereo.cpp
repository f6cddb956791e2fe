#include "music/synth/stereo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "music/synth/hot_loops.h"
#include "music/synth/voice.h"
#include "music/track/limits.h"

namespace music::synth {

PanGains pan_gains(float pan) {
  pan = std::clamp(pan, -1.0f, 1.0f);
  const float angle = (pan + 1.0f) * std::numbers::pi_v<float> / 4.0f;
  return {std::cos(angle), std::sin(angle)};
}

namespace {

// How many source samples fit before the limit, and makes the buffer long enough for them. Frame
// numbers come from beat positions through the tempo and may saturate at the top of 64 bits, so the end
// frame is never computed as start + count: every frame is bounded by the limit and by kMaxSongFrames
// (no layer is longer), which also keeps 2·end within std::size_t.
std::size_t prepare_span(std::vector<float>& buffer, std::uint64_t start_frame, std::uint64_t count,
                         std::optional<std::uint64_t> limit) {
  const std::uint64_t end_limit = std::min(limit.value_or(track::kMaxSongFrames), track::kMaxSongFrames);
  if (start_frame >= end_limit) return 0;
  count = std::min(count, end_limit - start_frame);
  if (count == 0) return 0;
  const std::uint64_t end_frame = start_frame + count;  // <= end_limit: no overflow
  if (buffer.size() < 2 * end_frame) buffer.resize(static_cast<std::size_t>(2 * end_frame), 0.0f);
  return static_cast<std::size_t>(count);
}

}  // namespace

LUMAREL_HOT_LOOPS void silence_non_finite(std::span<float> buffer) {
  // On the bits (all exponent bits set: infinity or NaN), which vectorizes where isfinite does not.
  for (float& x : buffer) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    x = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
  }
}

void mix_mono_into_stereo(std::vector<float>& buffer, std::span<const float> source,
                          std::uint64_t start_frame, float left, float right,
                          std::optional<std::uint64_t> limit) {
  const std::size_t count = prepare_span(buffer, start_frame, source.size(), limit);
  float* out = buffer.data() + 2 * start_frame;
  for (std::size_t k = 0; k < count; ++k) {
    out[2 * k] += left * source[k];
    out[2 * k + 1] += right * source[k];
  }
}

LUMAREL_HOT_LOOPS void mix_mono_into_stereo(std::vector<float>& buffer, Voice& source,
                                            std::uint64_t start_frame, float left, float right,
                                            std::optional<std::uint64_t> limit) {
  const std::size_t count = prepare_span(buffer, start_frame, source.remaining(), limit);
  std::array<float, 512> block;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = std::min(block.size(), count - done);
    const std::size_t got = source.fill(std::span<float>(block.data(), want));
    float* out = buffer.data() + 2 * (start_frame + done);
    for (std::size_t k = 0; k < got; ++k) {
      out[2 * k] += left * block[k];
      out[2 * k + 1] += right * block[k];
    }
    done += got;
    if (got < want) break;
  }
}

}  // namespace music::synth
