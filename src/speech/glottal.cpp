#include "speech/glottal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "util/random.h"

namespace speech {

namespace {

constexpr double kOpenEnd = 0.6;      // te: the open phase ends here (fraction of a period)
constexpr double kOmega = 6.8067837;  // ωg, radians per period
constexpr int kAreaPoints = 2048;     // points per period when α is solved
constexpr int kStatsPoints = 256;     // points per period for the mean and the normalizing factor

}  // namespace

double GlottalPulse::raw(double t) const {
  if (t < kOpenEnd) return e0 * std::exp(alpha * t) * std::sin(kOmega * t);
  if (t < tc)
    return -(std::exp(-epsilon * (t - kOpenEnd)) - std::exp(-epsilon * (tc - kOpenEnd))) / (epsilon * ta);
  return 0.0;
}

GlottalPulse GlottalPulse::from_softness(float softness) {
  GlottalPulse p;
  const double s = std::clamp(static_cast<double>(softness), 0.0, 1.0);
  const double ta = 0.006 + 0.16 * s;
  const double tc = std::min(4.0 * ta + 0.6, 1.0);
  p.ta = static_cast<float>(ta);
  p.tc = static_cast<float>(tc);

  // ε·ta = 1 − e^(−ε·(tc − te)), by fixed-point iteration from 1/ta.
  double eps = 1.0 / ta;
  for (int i = 0; i < 64; ++i) eps = (1.0 - std::exp(-eps * (tc - kOpenEnd))) / ta;
  p.epsilon = eps;
  p.ta = static_cast<float>(ta);

  // The return phase does not depend on α: its area is summed once.
  double return_area = 0.0;
  std::array<double, kAreaPoints> sines{};
  int open_points = 0;
  for (int i = 0; i < kAreaPoints; ++i) {
    const double t = static_cast<double>(i) / kAreaPoints;
    if (t < kOpenEnd) {
      sines[open_points++] = std::sin(kOmega * t);
    } else if (t < tc) {
      return_area += -(std::exp(-eps * (t - kOpenEnd)) - std::exp(-eps * (tc - kOpenEnd))) / (eps * ta);
    }
  }
  const double sin_te = std::sin(kOpenEnd * kOmega);
  // Net area for a given α, with E0 folded in as e^(α(t − te))/(−sin(ωg·te)) so that nothing overflows.
  const auto area = [&](double a) {
    double sum = 0.0;
    const double step = std::exp(a / kAreaPoints);
    double grow = std::exp(-a * kOpenEnd);
    for (int i = 0; i < open_points; ++i) {
      sum += grow * sines[i];
      grow *= step;
    }
    return -sum / sin_te + return_area;
  };
  double lo = -100.0, hi = 200.0;
  const bool lo_positive = area(lo) > 0.0;
  for (int i = 0; i < 80; ++i) {
    const double mid = 0.5 * (lo + hi);
    if ((area(mid) > 0.0) == lo_positive) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  p.alpha = 0.5 * (lo + hi);
  p.e0 = -1.0 / (std::exp(kOpenEnd * p.alpha) * sin_te);

  double mean = 0.0;
  for (int i = 0; i < kStatsPoints; ++i) mean += p.raw(static_cast<double>(i) / kStatsPoints);
  mean /= kStatsPoints;
  // The factor brings the pulse to unit RMS, the level of the breath noise (uniform noise times 1.63 is
  // about that), so that "breath" really is the share of noise in the source.
  double power = 0.0;
  for (int i = 0; i < kStatsPoints; ++i) {
    const double v = p.raw(static_cast<double>(i) / kStatsPoints) - mean;
    power += v * v;
  }
  power /= kStatsPoints;
  p.mean = static_cast<float>(mean);
  p.factor = power > 0.0 ? static_cast<float>(1.0 / std::sqrt(power)) : 1.0f;
  return p;
}

GlottalSource::GlottalSource(float softness, float breath, float sample_rate, std::uint32_t breath_seed)
    : pulse_(GlottalPulse::from_softness(softness)),
      voiced_(1.0f - kBreathDuck * std::clamp(breath, 0.0f, 1.0f)),
      rate_(sample_rate),
      rng_(breath_seed != 0 ? breath_seed : 0x2545F491u),
      noise_k_(1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * kBreathCorner / sample_rate)) {
  for (int i = 0; i < kTableSize; ++i) {
    const double t = static_cast<double>(i) / kTableSize;
    table_[i] = static_cast<float>((pulse_.raw(t) - pulse_.mean) * pulse_.factor);
    // Breath is loudest while the glottis is open: 0.25 + 0.75·sin(π·phase/0.6) then, 0.25 when closed.
    const double open = t < kOpenEnd ? 0.25 + 0.75 * std::sin(std::numbers::pi * t / kOpenEnd) : 0.25;
    breath_[i] = static_cast<float>(std::clamp(breath, 0.0f, 1.0f) * kBreathLayer * kBreathScale * open);
    sine_[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * t));
  }
  table_[kTableSize] = table_[0];
  breath_[kTableSize] = breath_[0];
  sine_[kTableSize] = sine_[0];
}

void GlottalSource::set_lfo_phase(float phase) {
  lfo_ = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
  if (!(lfo_ >= 0.0 && lfo_ < 1.0)) lfo_ = 0.0;
}

float GlottalSource::next(float pitch, float vibrato, float lfo_rate) {
  const double x = phase_ * kTableSize;
  const int i = static_cast<int>(x);
  const float frac = static_cast<float>(x - i);
  const float pulse = table_[i] + (table_[i + 1] - table_[i]) * frac;
  const float shaped = breath_[i] + (breath_[i + 1] - breath_[i]) * frac;

  const float white = static_cast<float>(util::xorshift32(rng_)) * (2.0f / 4294967296.0f) - 1.0f;
  // Breath hisses above the low harmonics: the noise is high-passed, so it colours the upper formants
  // and leaves the fundamental and the first harmonics, which carry the pitch, clean.
  noise_low_ += (white - noise_low_) * noise_k_;
  const float noise = white - noise_low_;
  last_breath_ = shaped * noise;
  const float out = last_breath_ + voiced_ * pulse;

  double swing = 1.0;
  if (vibrato != 0.0f) {
    const double y = lfo_ * kTableSize;
    const int j = static_cast<int>(y);
    swing += vibrato * (sine_[j] + (sine_[j + 1] - sine_[j]) * static_cast<float>(y - j));
  }
  phase_ += std::max(0.0, pitch * swing) / rate_;
  phase_ -= std::floor(phase_);
  lfo_ += lfo_rate / rate_;
  lfo_ -= std::floor(lfo_);
  // A pitch or rate that is not finite must not walk the table indices out of range.
  if (!(phase_ >= 0.0 && phase_ < 1.0)) phase_ = 0.0;
  if (!(lfo_ >= 0.0 && lfo_ < 1.0)) lfo_ = 0.0;
  return out;
}

}  // namespace speech
