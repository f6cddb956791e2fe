// Loudness, levels, correlation, seams and holes measured on synthetic signals with known answers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "music/analysis/loudness.h"
#include "music/analysis/signal.h"
#include "util/sample_rate.h"

namespace {

using namespace music::analysis;

// `seconds` of a sine of `hz` at `amplitude`, left times `left`, right times `right`, plus `dc`.
std::vector<float> sine(double seconds, double hz, float amplitude, float left = 1.0f, float right = 1.0f,
                        float dc = 0.0f) {
  const std::size_t frames = static_cast<std::size_t>(seconds * kSampleRate);
  std::vector<float> out(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const float x = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * f / kSampleRate));
    out[2 * f] = x * left + dc;
    out[2 * f + 1] = x * right + dc;
  }
  return out;
}

TEST(Loudness, StereoSineAtMinus20DbfsReadsMinus20Lufs) {
  // The calibration of BS.1770: a 997 Hz sine in both channels reads its peak level in LUFS.
  auto loudness = measure_loudness(sine(5.0, 997.0, 0.1f));
  ASSERT_TRUE(loudness) << loudness.error().message();
  EXPECT_NEAR(loudness->integrated_lufs, -20.0, 0.1);
  EXPECT_NEAR(loudness->range_lu, 0.0, 0.1);
  EXPECT_NEAR(loudness->true_peak_dbtp, -20.0, 0.1);

  auto quick = measure_loudness(sine(5.0, 997.0, 0.1f), false);
  ASSERT_TRUE(quick);
  EXPECT_NEAR(quick->integrated_lufs, -20.0, 0.1);
  EXPECT_TRUE(std::isinf(quick->true_peak_dbtp));
}

TEST(Loudness, TruePeakSeesBetweenSamplesAndSilenceIsMinusInfinity) {
  // A quarter-rate sine sampled at ±45°: every sample is 0.707 of the peak that sounds between them.
  std::vector<float> between;
  for (int f = 0; f < util::kSampleRate; ++f) {
    const float x = 0.5f * static_cast<float>(std::sin(std::numbers::pi / 2 * f + std::numbers::pi / 4));
    between.insert(between.end(), {x, x});
  }
  auto loudness = measure_loudness(between);
  ASSERT_TRUE(loudness);
  EXPECT_NEAR(loudness->true_peak_dbtp, to_db(0.5), 0.5);
  EXPECT_GT(loudness->true_peak_dbtp, to_db(measure_signal(between).peak) + 2.0);

  auto silent = measure_loudness(std::vector<float>(2 * util::kSampleRate, 0.0f));
  ASSERT_TRUE(silent);
  EXPECT_TRUE(std::isinf(silent->integrated_lufs) && silent->integrated_lufs < 0);
  EXPECT_TRUE(measure_loudness({}).ok());
}

TEST(Signal, PeakRmsDcAndCorrelation) {
  const SignalStats same = measure_signal(sine(1.0, 100.0, 0.5f));
  EXPECT_NEAR(same.peak, 0.5f, 1e-4);
  EXPECT_NEAR(same.rms, 0.5 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(same.dc, 0.0, 1e-4);
  EXPECT_NEAR(same.correlation, 1.0, 1e-6);

  EXPECT_NEAR(measure_signal(sine(1.0, 100.0, 0.5f, 1.0f, -1.0f)).correlation, -1.0, 1e-6);
  // Left alone: the silent right channel makes the correlation undefined; it reads 1.
  EXPECT_EQ(measure_signal(sine(1.0, 100.0, 0.5f, 1.0f, 0.0f)).correlation, 1.0);
  EXPECT_NEAR(measure_signal(sine(1.0, 100.0, 0.5f, 1.0f, 1.0f, -0.1f)).dc, -0.1, 1e-4);
}

TEST(Seam, ContinuousSignalJoinsCleanlyACutDoesNot) {
  const std::vector<float> tone = sine(0.2, 220.0, 0.5f);
  const std::span<const float> all(tone);
  const std::size_t half = tone.size() / 2 & ~std::size_t{1};

  const Seam clean = measure_seam(all.first(half), all.subspan(half));
  EXPECT_LE(clean.step, clean.largest_step_before * 1.01f);
  EXPECT_LE(clean.step_ratio, 1.01);
  EXPECT_NEAR(clean.level_change_db, 0.0, 0.5);

  // A tone cut to silence: a step at the seam and a hole after it.
  const std::vector<float> silence(tone.size(), 0.0f);
  const Seam cut = measure_seam(all.first(half + 40), silence);
  EXPECT_GT(cut.step_ratio, 5.0);
  EXPECT_LT(cut.level_change_db, -60.0);

  // A tone starting out of silence at the seam is an onset, not a cut.
  const Seam onset = measure_seam(silence, all);
  EXPECT_LE(onset.step_ratio, 1.0);
}

TEST(Seam, LoopSeamJoinsTheBufferEndToItsLoopStart) {
  // 0.5 s of a 100 Hz sine holds whole periods: its loop from 0 is seamless; from a quarter period it is not.
  const std::vector<float> tone = sine(0.5, 100.0, 0.5f);
  EXPECT_LE(measure_loop_seam(tone, 0).step_ratio, 1.01);
  EXPECT_GT(measure_loop_seam(tone, 2 * 110).step_ratio, 20.0);
  // A loop start at or past the end leaves no loop: no seam.
  EXPECT_EQ(measure_loop_seam(tone, tone.size()).step, 0.0f);
}

TEST(Holes, LongestQuietRunCountsWholeWindows) {
  std::vector<float> signal = sine(1.0, 200.0, 0.3f);
  std::fill(signal.begin() + 2 * 10000, signal.begin() + 2 * 20000, 0.0f);
  // 10,000 silent frames: 9 whole windows of 1,000 fall inside them, or 10 when aligned.
  const std::size_t run = longest_quiet_run(signal, -60.0, 1000);
  EXPECT_GE(run, 9000u);
  EXPECT_LE(run, 10000u);
  EXPECT_EQ(longest_quiet_run(sine(1.0, 200.0, 0.3f), -60.0, 1000), 0u);
}

}  // namespace
