#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "speech/glottal.h"
#include "speech/resonator.h"

namespace speech {
namespace {

TEST(GlottalPulse, ShapeHoldsItsConstraintsForEverySoftness) {
  for (float softness : {0.0f, 0.05f, 0.32f, 0.44f, 0.7f, 1.0f}) {
    SCOPED_TRACE(softness);
    const GlottalPulse p = GlottalPulse::from_softness(softness);
    EXPECT_NEAR(p.ta, 0.006f + 0.16f * softness, 1e-6f);
    EXPECT_NEAR(p.tc, std::min(4.0f * p.ta + 0.6f, 1.0f), 1e-6f);
    // ε solves ε·ta = 1 − e^(−ε·(tc − 0.6)).
    EXPECT_NEAR(p.epsilon * p.ta, 1.0 - std::exp(-p.epsilon * (p.tc - 0.6)), 1e-6);
    // The pulse reaches −1 at the end of the open phase, from both sides.
    EXPECT_NEAR(p.raw(0.6 - 1e-9), -1.0, 1e-6);
    EXPECT_NEAR(p.raw(0.6), -1.0, 1e-6);
    // Zero net area over a period, and nothing after the closing time.
    double area = 0.0;
    for (int i = 0; i < 2048; ++i) area += p.raw(i / 2048.0) / 2048.0;
    EXPECT_NEAR(area, 0.0, 1e-6);
    if (p.tc < 1.0f) {
      EXPECT_EQ(p.raw((p.tc + 1.0) / 2.0), 0.0);
    }
    // The table statistics: mean removed, RMS normalized to 1.
    double mean = 0.0, power = 0.0;
    for (int i = 0; i < 256; ++i) mean += p.raw(i / 256.0) / 256.0;
    for (int i = 0; i < 256; ++i) power += std::pow((p.raw(i / 256.0) - p.mean) * p.factor, 2.0) / 256.0;
    EXPECT_NEAR(p.mean, mean, 1e-6);
    EXPECT_NEAR(power, 1.0, 1e-5);
  }
}

TEST(GlottalSource, BreathIsNoiseLayeredOnThePulseAndNoBreathIsPeriodic) {
  GlottalSource dry(0.32f, 0.0f, 44100.0f, 1u);
  std::vector<float> a(44100);
  for (float& s : a) s = dry.next(441.0f, 0.0f, 5.0f);
  // 441 Hz at 44.1 kHz: exactly 100 samples per period.
  for (int i = 1000; i < 1100; ++i) EXPECT_NEAR(a[i], a[i + 100], 1e-3f);

  // All breath: the pulse stays, lowered by kBreathDuck, under noise.
  GlottalSource breathy(0.32f, 1.0f, 44100.0f, 1u);
  std::vector<float> b(44100);
  for (float& s : b) s = breathy.next(441.0f, 0.0f, 5.0f);
  const float pulse = 1.0f - GlottalSource::kBreathDuck;
  double noise = 0.0, lag = 0.0, period = 0.0, power = 0.0;
  for (int i = 0; i + 100 < 44100; ++i) {
    const double r = b[i] - pulse * a[i], r1 = b[i + 1] - pulse * a[i + 1];
    noise += r * r;
    lag += r * r1;
    period += static_cast<double>(b[i]) * b[i + 100];
    power += static_cast<double>(b[i]) * b[i];
  }
  EXPECT_GT(noise / 44000.0, 0.05) << "the breath is there";
  // High-passed at 1.5 kHz, the breath is nearly white: hardly correlated from one sample to the next.
  EXPECT_LT(std::abs(lag / noise), 0.15) << "the breath is noise";
  EXPECT_GT(period / power, 0.5) << "the pulse is not replaced by the breath";
}

TEST(Resonator, CoefficientsAreTheZeroDbBandPass) {
  const Resonator r({1000.0f, 100.0f, 1.0f}, 44100.0f);
  const double w = 2.0 * std::numbers::pi * 1000.0 / 44100.0;
  const double alpha = std::sin(w) / (2.0 * 10.0);
  EXPECT_NEAR(r.b0(), alpha / (1.0 + alpha), 1e-7);
  EXPECT_NEAR(r.a1(), -2.0 * std::cos(w) / (1.0 + alpha), 1e-6);
  EXPECT_NEAR(r.a2(), (1.0 - alpha) / (1.0 + alpha), 1e-6);
}

// Steady-state gain of a resonator for a sine at `hz`.
double gain_at(Resonator r, double hz) {
  double in = 0.0, out = 0.0;
  for (int i = 0; i < 88200; ++i) {
    const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / 44100.0));
    const float y = r.process(x);
    if (i >= 44100) {
      in += x * x;
      out += y * y;
    }
  }
  return std::sqrt(out / in);
}

TEST(Resonator, PassesItsCentreAtUnityAndClampsWildSettings) {
  EXPECT_NEAR(gain_at(Resonator({800.0f, 80.0f, 1.0f}, 44100.0f), 800.0), 1.0, 0.01);
  EXPECT_LT(gain_at(Resonator({800.0f, 80.0f, 1.0f}, 44100.0f), 1600.0), 0.1);
  // A centre beyond 0.45 of the rate is held there; a zero bandwidth counts as 1 Hz; both stay stable.
  for (Formant f : {Formant{30000.0f, 100.0f, 1.0f}, Formant{0.0f, 0.0f, 1.0f}, Formant{1000.0f, 0.0f, 1.0f},
                    Formant{1000.0f, 1e9f, 1.0f}}) {
    const double g = gain_at(Resonator(f, 44100.0f), 1000.0);
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_LE(g, 1.01);
  }
}

}  // namespace
}  // namespace speech
