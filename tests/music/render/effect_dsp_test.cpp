#include "music/render/effect_dsp.h"
#include "../../support/signal_analysis.h"
#include "music/track/limits.h"
#include "util/sample_rate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace music::render {
namespace {

constexpr std::uint32_t kRate = util::kSampleRate;

// An interleaved stereo sine: left at freq, right at 1.5·freq, amplitude amp.
std::vector<float> stereo_tone(std::size_t frames, float freq, float amp = 0.5f) {
  std::vector<float> b(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    b[2 * f] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * freq * t));
    b[2 * f + 1] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * 1.5 * freq * t));
  }
  return b;
}

float peak(const std::vector<float>& b, std::size_t from = 0) {
  return static_cast<float>(lumarel::testing::peak(std::span<const float>(b).subspan(from)));
}

bool all_finite(const std::vector<float>& b) {
  for (float x : b)
    if (!std::isfinite(x)) return false;
  return true;
}

TEST(Lowpass, CutoffZeroOrNegativeSilences) {
  for (float cutoff : {0.0f, -500.0f}) {
    auto b = stereo_tone(4410, 440.0f);
    process_lowpass(b, cutoff, kRate);
    EXPECT_EQ(peak(b), 0.0f) << cutoff;
  }
}

TEST(Lowpass, PassesLowAndDampsHigh) {
  auto low = stereo_tone(util::kSampleRate, 100.0f);
  auto high = stereo_tone(util::kSampleRate, 8000.0f);
  process_lowpass(low, 1000.0f, kRate);
  process_lowpass(high, 1000.0f, kRate);
  EXPECT_GT(peak(low, 4410), 0.45f);
  EXPECT_LT(peak(high, 4410), 0.1f);
}

TEST(Highpass, RemovesConstantOffset) {
  std::vector<float> b(2 * util::kSampleRate, 0.5f);
  process_highpass(b, 200.0f, kRate);
  EXPECT_LT(std::fabs(b[b.size() - 2]), 1e-4f);
  EXPECT_LT(std::fabs(b[b.size() - 1]), 1e-4f);
}

TEST(Echo, DelayZeroUsesOneFrameAndFeedbackIsCapped) {
  // An impulse through a one-frame delay line with feedback 2 (used as 0.95) and full mix: the output
  // is the line's previous content, so frame f holds 0.95^(f−1).
  std::vector<float> b(2 * 8, 0.0f);
  b[0] = 1.0f;
  process_echo(b, 0.0f, 2.0f, 1.0f, kRate);
  EXPECT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[2], 1.0f);
  EXPECT_FLOAT_EQ(b[4], 0.95f);
  EXPECT_FLOAT_EQ(b[6], 0.95f * 0.95f);
  EXPECT_EQ(b[1], 0.0f);  // the right channel had no input
}

TEST(Echo, RepeatsAfterDelay) {
  std::vector<float> b(2 * util::kSampleRate, 0.0f);
  b[0] = 1.0f;
  process_echo(b, 0.25f, 0.5f, 0.5f, kRate);
  EXPECT_FLOAT_EQ(b[0], 0.5f);
  EXPECT_FLOAT_EQ(b[2 * 11025], 0.5f);
  EXPECT_FLOAT_EQ(b[2 * 22050], 0.25f);
  EXPECT_EQ(b[2 * 11024], 0.0f);
}

TEST(Tremolo, ModulatesBetweenOneMinusDepthAndOne) {
  std::vector<float> b(2 * util::kSampleRate, 1.0f);
  process_tremolo(b, 5.0f, 0.6f, kRate);
  float lo = 1.0f, hi = 0.0f;
  for (float x : b) lo = std::min(lo, x), hi = std::max(hi, x);
  EXPECT_NEAR(lo, 0.4f, 1e-3f);
  EXPECT_NEAR(hi, 1.0f, 1e-3f);
}

TEST(Bitcrusher, QuantizesToStepsOfTheBitDepth) {
  auto b = stereo_tone(2000, 330.0f, 0.9f);
  process_bitcrusher(b, 8.0f);
  for (float x : b) {
    const float steps = x * 256.0f;
    EXPECT_EQ(steps, std::round(steps));
  }
  // Rounding is half away from zero; bits 0 counts as 1 (steps of 1/2), 40 as 16.
  std::vector<float> h{0.25f, -0.25f, 0.1f, -0.1f};
  process_bitcrusher(h, 0.0f);
  EXPECT_EQ(h, (std::vector<float>{0.5f, -0.5f, 0.0f, -0.0f}));
  std::vector<float> fine{1.0f / 65536.0f, 0.0f};
  process_bitcrusher(fine, 40.0f);
  EXPECT_EQ(fine[0], 1.0f / 65536.0f);
}

TEST(Eq, ZeroDecibelsLeavesBufferBitIdentical) {
  auto b = stereo_tone(3000, 440.0f);
  const auto before = b;
  process_eq(b, 0.0f, 0.0f, 200.0f, 2000.0f, kRate);
  EXPECT_EQ(b, before);
}

TEST(Eq, LowShelfBoostsBassOnly) {
  auto low = stereo_tone(util::kSampleRate, 40.0f, 0.25f);
  auto high = stereo_tone(util::kSampleRate, 10000.0f, 0.25f);
  process_eq(low, 6.0f, 0.0f, 200.0f, 200.0f, kRate);
  process_eq(high, 6.0f, 0.0f, 200.0f, 200.0f, kRate);
  EXPECT_NEAR(peak(low, 4410), 0.25f * 2.0f, 0.04f);
  EXPECT_NEAR(peak(high, 4410), 0.25f, 0.03f);
}

TEST(Compressor, PullsLoudSignalTowardThreshold) {
  auto b = stereo_tone(util::kSampleRate, 200.0f, 1.0f);
  process_compressor(b, 0.25f, 4.0f, 0.005f, 0.1f, kRate);
  // (1 − 0.25)/4 + 0.25 = 0.4375 at the peaks.
  EXPECT_LT(peak(b, 22050), 0.5f);
  EXPECT_GT(peak(b, 22050), 0.35f);
  auto quiet = stereo_tone(4410, 200.0f, 0.1f);
  const auto before = quiet;
  process_compressor(quiet, 0.25f, 4.0f, 0.005f, 0.1f, kRate);
  EXPECT_EQ(quiet, before);
}

TEST(Reverb, TailFollowsPredelayAndStaysFinite) {
  std::vector<float> b(2 * util::kSampleRate, 0.0f);
  b[0] = 1.0f;
  b[1] = 1.0f;
  process_reverb(b, 0.5f, 0.8f, 0.5f, 0.01f, kRate);
  // The predelay ring holds floor(0.01·44100) = 441 rounded down to 440 interleaved samples, so the
  // network hears the impulse 220 frames late; the dry half comes out at once.
  EXPECT_FLOAT_EQ(b[0], 0.5f);
  // scale 0.55 → shortest line 854 frames; the first echo leaves the network at 220 + 854.
  for (std::size_t f = 1; f < 220 + 854; ++f) ASSERT_EQ(b[2 * f], 0.0f) << f;
  EXPECT_FLOAT_EQ(b[2 * (220 + 854)], 0.5f * 0.25f);
  EXPECT_TRUE(all_finite(b));
  EXPECT_GT(peak(b, 2 * 22050), 0.0f);
}

// The reverb frame by frame with wrapping indices, as plainly as it can be written: the processor runs
// the frames in runs between wraps, several at a time, and must give exactly these samples.
std::vector<float> reverb_frame_by_frame(std::vector<float> b, float room, float decay, float mix,
                                         float predelay_s) {
  const float scale = std::min(room, track::kMaxReverbRoom) * 0.9f + 0.1f;
  const std::array<int, 4> primes{1553, 1579, 1597, 1613};
  std::array<std::vector<float>, 4> left, right;
  for (int i = 0; i < 4; ++i) {
    const float len = std::floor(scale * static_cast<float>(primes[i]));
    const std::size_t n = len >= 1.0f ? static_cast<std::size_t>(len) : 1;
    left[i].assign(n, 0.0f);
    right[i].assign(n, 0.0f);
  }
  std::size_t p = static_cast<std::size_t>(std::floor(predelay_s * kRate));
  p -= p % 2;
  std::vector<float> ring(p, 0.0f);
  const float g = decay * 0.5f;
  const auto network = [g](std::array<std::vector<float>, 4>& lines, std::size_t f, float u) {
    float d[4];
    for (int i = 0; i < 4; ++i) d[i] = lines[i][f % lines[i].size()];
    lines[0][f % lines[0].size()] = g * (d[0] + d[1] + d[2] + d[3]) + u;
    lines[1][f % lines[1].size()] = g * (d[0] - d[1] + d[2] - d[3]) + u;
    lines[2][f % lines[2].size()] = g * (d[0] + d[1] - d[2] - d[3]) + u;
    lines[3][f % lines[3].size()] = g * (d[0] - d[1] - d[2] + d[3]) + u;
    return 0.25f * (d[0] + d[1] + d[2] + d[3]);
  };
  for (std::size_t f = 0; f < b.size() / 2; ++f) {
    const float xl = b[2 * f], xr = b[2 * f + 1];
    float ul = xl, ur = xr;
    if (p > 0) {
      const std::size_t at = (2 * f) % p;
      ul = ring[at];
      ur = ring[at + 1];
      ring[at] = xl;
      ring[at + 1] = xr;
    }
    const float wl = network(left, f, ul);
    const float wr = network(right, f, ur);
    b[2 * f] = xl * (1.0f - mix) + wl * mix;
    b[2 * f + 1] = xr * (1.0f - mix) + wr * mix;
  }
  return b;
}

TEST(Reverb, SameSamplesAsTheFrameByFrameNetwork) {
  // Rooms whose lines wrap at different frames, with and without a predelay (whose ring wraps too),
  // over a buffer several lines long.
  const struct {
    float room, decay, mix, predelay;
  } cases[] = {{0.5f, 0.8f, 0.5f, 0.0f},
               {0.3f, 0.6f, 0.3f, 0.013f},
               {0.0f, 0.9f, 1.0f, 0.0f},
               {-1.0f, 0.5f, 0.5f, 0.001f},
               {1.7f, 0.7f, 0.4f, 0.05f}};
  std::vector<float> input = stereo_tone(9000, 220.0f);
  for (std::size_t i = 0; i < input.size(); i += 997) input[i] += 0.7f;  // clicks excite every line
  for (const auto& c : cases) {
    std::vector<float> b = input;
    process_reverb(b, c.room, c.decay, c.mix, c.predelay, kRate);
    const std::vector<float> want = reverb_frame_by_frame(input, c.room, c.decay, c.mix, c.predelay);
    ASSERT_EQ(b.size(), want.size());
    for (std::size_t i = 0; i < b.size(); ++i)
      ASSERT_EQ(b[i], want[i]) << "room " << c.room << " predelay " << c.predelay << " sample " << i;
  }
}

TEST(Reverb, TinyRoomKeepsLinesAtLeastOneFrame) {
  for (float room : {-0.2f, -1.0f, NAN}) {
    auto b = stereo_tone(4410, 440.0f);
    process_reverb(b, room, 0.5f, 0.5f, 0.0f, kRate);
    EXPECT_EQ(b.size(), 2u * 4410u);
  }
}

}  // namespace
}  // namespace music::render
