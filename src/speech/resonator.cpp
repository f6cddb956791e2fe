/*
 * Computes the coefficients of the voice's two-pole filters and runs samples through them.
 * Constructors and tune work in double and store floats; process then advances two state values
 * per sample. tune leaves that state untouched, so a filter can be retuned while it sounds,
 * whereas a Pass is fixed once built.
 */
#include "speech/resonator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace speech {

Resonator::Resonator(const Formant& formant, float sample_rate) : rate_(sample_rate) {
  assert(sample_rate >= kMinSampleRate &&
         "speech: sing at a sample rate of at least 2205 Hz (44100 is the engine's)");
  tune(formant);
}

void Resonator::tune(const Formant& formant) {
  // The upper limit keeps w at or below 0.9π, so its sine and alpha stay positive and the filter
  // stays stable. At 44,100 Hz the limit is 19,845 Hz.
  const double frequency = std::clamp(static_cast<double>(formant.frequency), 1.0, 0.45 * rate_);
  // The floor of 1 Hz prevents a division by zero. A formant of 800 Hz with a bandwidth of 80 Hz
  // gets a Q of 10.
  const double q = std::max(frequency / std::max(static_cast<double>(formant.bandwidth), 1.0), 0.1);
  const double w = 2.0 * std::numbers::pi * frequency / rate_;
  const double alpha = std::sin(w) / (2.0 * q);
  const double norm = 1.0 / (1.0 + alpha);
  b0_ = static_cast<float>(alpha * norm);
  a1_ = static_cast<float>(-2.0 * std::cos(w) * norm);
  a2_ = static_cast<float>((1.0 - alpha) * norm);
}

float Resonator::process(float x) {
  // Transposed direct form II with b1 = 0 and b2 = −b0.
  const float y = b0_ * x + z1_;
  // z1_ must be updated before z2_, because it needs the value z2_ held after the previous sample.
  z1_ = z2_ - a1_ * y;
  z2_ = -b0_ * x - a2_ * y;
  return y;
}

TractResonator::TractResonator(const Formant& formant, float sample_rate) : rate_(sample_rate) {
  assert(sample_rate >= kMinSampleRate &&
         "speech: sing at a sample rate of at least 2205 Hz (44100 is the engine's)");
  tune(formant);
}

void TractResonator::tune(const Formant& formant) {
  const double frequency = std::clamp(static_cast<double>(formant.frequency), 1.0, 0.45 * rate_);
  const double bandwidth = std::max(static_cast<double>(formant.bandwidth), 1.0);
  // r is the pole radius. With a bandwidth of at least 1 Hz it stays below 1, so the ringing dies
  // away, faster for a wider formant.
  const double r = std::exp(-std::numbers::pi * bandwidth / rate_);
  const double a1 = -2.0 * r * std::cos(2.0 * std::numbers::pi * frequency / rate_);
  const double a2 = r * r;
  a1_ = static_cast<float>(a1);
  a2_ = static_cast<float>(a2);
  // For a constant input the gain is b0 / (1 + a1 + a2), so this choice makes it exactly 1 before
  // rounding.
  b0_ = static_cast<float>(1.0 + a1 + a2);
}

Pass::Pass(Kind kind, float cutoff, float sample_rate) {
  assert(sample_rate >= kMinSampleRate &&
         "speech: sing at a sample rate of at least 2205 Hz (44100 is the engine's)");
  const double f = std::clamp(static_cast<double>(cutoff), 1.0, 0.45 * sample_rate);
  const double w = 2.0 * std::numbers::pi * f / sample_rate;
  // The divisor is 2Q with Q = 1/√2, which comes to √2.
  const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2 / 2.0);
  const double c = std::cos(w);
  const double norm = 1.0 / (1.0 + alpha);
  if (kind == Kind::Low) {
    b0_ = static_cast<float>((1.0 - c) * 0.5 * norm);
    b1_ = static_cast<float>((1.0 - c) * norm);
  } else {
    b0_ = static_cast<float>((1.0 + c) * 0.5 * norm);
    // The high-pass numerator sums to zero (b0 + b1 + b2), so a constant input is blocked.
    b1_ = static_cast<float>(-(1.0 + c) * norm);
  }
  b2_ = b0_;
  a1_ = static_cast<float>(-2.0 * c * norm);
  a2_ = static_cast<float>((1.0 - alpha) * norm);
}

float Pass::process(float x) {
  const float y = b0_ * x + z1_;
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return y;
}

}  // namespace speech
