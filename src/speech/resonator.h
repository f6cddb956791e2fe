// Resonators: the two-pole filters that give the voice its vowels.
//
// A Resonator is the standard band-pass biquad with 0 dB peak gain, tuned from a Formant:
//   frequency clamped to 1 .. 0.45 × sample rate, Q = max(frequency / max(bandwidth, 1), 0.1),
//   ω = 2π·frequency/rate, α = sin ω/(2Q),
//   b0 = α/(1 + α), b1 = 0, b2 = −α/(1 + α), a1 = −2·cos ω/(1 + α), a2 = (1 − α)/(1 + α).
// The formant's gain is not part of the filter: the singer applies it when it sums the resonators.
// Retuning keeps the filter state, so a formant can glide while it rings.
#pragma once

namespace speech {

struct Formant {
  float frequency = 800.0f;  // centre, Hz
  float bandwidth = 80.0f;   // Hz
  float gain = 1.0f;         // linear
};

// The formants every syllable starts from: the vowel "a" of an unscaled voice.
inline constexpr Formant kStartFormants[3] = {
    {800.0f, 80.0f, 1.0f}, {1150.0f, 90.0f, 0.9f}, {2900.0f, 120.0f, 0.5f}};

// The lowest sample rate the resonators accept (0.45 × rate must leave room above 1 kHz).
inline constexpr float kMinSampleRate = 2205.0f;

class Resonator {
 public:
  // Asserts when sample_rate < kMinSampleRate.
  Resonator(const Formant& formant, float sample_rate);

  void tune(const Formant& formant);  // new coefficients, state kept
  float process(float x);             // one sample in, one out
  void reset() { z1_ = z2_ = 0.0f; }

  float b0() const { return b0_; }
  float a1() const { return a1_; }
  float a2() const { return a2_; }

 private:
  float rate_;
  float b0_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;  // b1 = 0 and b2 = −b0
  float z1_ = 0.0f, z2_ = 0.0f;              // transposed direct form II state
};

// An all-pole two-pole resonator with unity gain at 0 Hz: the formant of a cascade, in which formants
// in series set one another's levels the way the vocal tract does (a vowel whose first two formants
// meet is loud there; the formants above the first fall away at 12 dB per octave of distance).
//   r = e^(−π·bandwidth/rate), a2 = r², a1 = −2r·cos ω, b0 = 1 + a1 + a2; y = b0·x − a1·y1 − a2·y2.
// The frequency is clamped as a Resonator's; the bandwidth is at least 1 Hz. The formant's gain is
// not used: the caller widens a weak formant instead (see sing.cpp).
class TractResonator {
 public:
  // Asserts when sample_rate < kMinSampleRate.
  TractResonator(const Formant& formant, float sample_rate);

  void tune(const Formant& formant);  // new coefficients, state kept
  float process(float x) {
    const float y = b0_ * x - a1_ * y1_ - a2_ * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  float rate_;
  float b0_ = 1.0f, a1_ = 0.0f, a2_ = 0.0f;
  float y1_ = 0.0f, y2_ = 0.0f;
};

// A second-order low- or high-pass (Butterworth, Q = 1/√2) for shaping consonant noise.
class Pass {
 public:
  enum class Kind { Low, High };
  Pass(Kind kind, float cutoff, float sample_rate);
  float process(float x);

 private:
  float b0_, b1_, b2_, a1_, a2_;
  float z1_ = 0.0f, z2_ = 0.0f;
};

}  // namespace speech
