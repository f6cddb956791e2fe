/*
 * Checks the oscillator tables at angles whose value can be worked out by hand. Tables come from
 * standard_waveform by name or from pulse_table by duty, and table_sample reads them at an angle
 * in radians; saw_wave is also called directly, without a table.
 */
#include "music/synth/waveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace music::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

TEST(Waveform, StandardShapesAtKeyAngles) {
  struct Case {
    const char* name;
    double angle;
    float expected;
  };
  const Case cases[] = {
      {"sine", kTwoPi / 4, 1.0f},
      {"saw", 0.0, -1.0f},
      {"saw", kTwoPi / 2, 0.0f},
      {"hill", 0.0, -1.0f},
      {"hill", kTwoPi / 2, 1.0f},
      {"triangle", kTwoPi / 4, 1.0f},
      {"triangle", kTwoPi * 0.75, -1.0f},
      {"hard_square", 0.1, 1.0f},
      {"hard_square", kTwoPi * 0.6, -1.0f},
      {"soft_square", kTwoPi / 4, 0.5f},
  };
  for (const auto& c : cases) {
    const auto table = standard_waveform(c.name, 1024);
    ASSERT_TRUE(table) << c.name;
    EXPECT_NEAR(table_sample(*table, c.angle), c.expected, 0.01f) << c.name << " at " << c.angle;
  }
}

TEST(Waveform, UnknownNameHasNoTable) {
  EXPECT_FALSE(standard_waveform("sawtooth", 256));
  EXPECT_FALSE(standard_waveform("Sine", 256));
}

// The ramp is 2p − 1, so p = −0.25 gives −1.5, below the −1 that the saw has at angle 0.
TEST(Waveform, SawFractionIsNegativeForNegativeAngles) {
  // p = a/2π − trunc(a/2π): a quarter cycle below zero gives p = −0.25.
  EXPECT_NEAR(saw_wave(static_cast<float>(-kTwoPi / 4)), -1.5f, 1e-5f);
}

TEST(Wavetable, PulseTableFollowsDuty) {
  const auto t = pulse_table(0.125f, 256);
  ASSERT_EQ(t.size(), 256u);
  // A duty of 0.125 over 256 entries makes 32 high ones, so entry 31 is the last high and entry 32
  // the first low.
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[31], 1.0f);
  EXPECT_EQ(t[32], -1.0f);
  EXPECT_EQ(t[255], -1.0f);
}

TEST(Wavetable, SampleInterpolatesAndWraps) {
  const Wavetable t{0.0f, 1.0f, 0.0f, -1.0f};
  EXPECT_FLOAT_EQ(table_sample(t, kTwoPi * 0.125), 0.5f);   // halfway between entries 0 and 1
  // 0.875 of a cycle is position 3.5 in four entries, midway between −1 and the first entry's 0.
  EXPECT_FLOAT_EQ(table_sample(t, kTwoPi * 0.875), -0.5f);  // last entry wraps to the first
  EXPECT_EQ(table_sample({}, 1.0), 0.0f);
  // A negative phase reads the same as the phase plus 2π.
  for (double ph : {-0.1, -3.0, -10.5}) {
    // For −10.5 the shifted phase is about −4.2, so both sides are still negative there.
    EXPECT_NEAR(table_sample(t, ph), table_sample(t, ph + kTwoPi), 1e-6f) << ph;
  }
}

}  // namespace
}  // namespace music::synth
