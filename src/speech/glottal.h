// The glottal source: the Liljencrants-Fant pulse, vibrato and breath.
//
// One pulse per period (phase 0 .. 1). From the voice's softness p: return time ta = 0.006 + 0.16 p,
// closing time tc = min(4 ta + 0.6, 1); the open phase ends at te = 0.6. The pulse is the derivative of
// the glottal flow: E0·e^(αt)·sin(ωg t) while open (ωg = 6.8067837 per period), an exponential recovery
// −(e^(−ε(t − 0.6)) − e^(−ε(tc − 0.6)))/(ε ta) until tc, then zero. ε solves ε ta = 1 − e^(−ε(tc − 0.6)),
// α makes the net area over a period zero, E0 makes the pulse reach −1 at te. A 256-point table gives
// the mean (removed) and the normalizing factor (to an RMS of 1, the level of the breath noise).
// Breath noise, shaped by the open phase, is layered over the pulse (see kBreathDuck, kBreathLayer).
#pragma once

#include <array>
#include <cstdint>

namespace speech {

struct GlottalPulse {
  float ta = 0.0f, tc = 0.0f;  // return and closing times, fractions of a period
  double epsilon = 0.0, alpha = 0.0, e0 = 0.0;
  float mean = 0.0f;    // over a period, removed from every sample
  float factor = 1.0f;  // scales (pulse − mean) to a peak of 1

  static GlottalPulse from_softness(float softness);
  // The raw pulse at phase 0 .. 1 (no mean removed, no factor).
  double raw(double phase) const;
};

// A running glottal source at a sample rate.
class GlottalSource {
 public:
  static constexpr int kTableSize = 2048;
  static constexpr float kBreathScale = 1.63f;
  // Breath is a layer over the pulse, not a crossfade into noise: even the breathiest voice keeps a
  // clear pitch. The pulse gives up kBreathDuck × breath of its level; the noise comes in at
  // kBreathLayer × breath.
  static constexpr float kBreathDuck = 0.35f;
  static constexpr float kBreathLayer = 0.6f;
  static constexpr float kBreathCorner = 1500.0f;  // Hz: the breath noise is high-passed here

  GlottalSource(float softness, float breath, float sample_rate, std::uint32_t breath_seed);

  // One sample at `pitch` Hz; `vibrato` is the relative swing (voice depth × caller's amount),
  // `lfo_rate` the vibrato rate in Hz.
  float next(float pitch, float vibrato, float lfo_rate);
  // The breath part of the last sample `next` returned (the rest is the pulse): the singer sends the
  // pulse through the tract's formants in series and the breath through them side by side.
  float last_breath() const { return last_breath_; }

  void set_lfo_phase(float phase);  // where the vibrato cycle starts, 0 .. 1 (wrapped)
  float phase() const { return static_cast<float>(phase_); }
  const GlottalPulse& pulse() const { return pulse_; }

 private:
  GlottalPulse pulse_;
  std::array<float, kTableSize + 1> table_{};   // (pulse − mean)·factor, one period, wrapped
  std::array<float, kTableSize + 1> breath_{};  // breath · 1.63 · open-phase shaping, same phases
  std::array<float, kTableSize + 1> sine_{};    // one cycle of the vibrato
  float voiced_;                                // 1 − kBreathDuck · breath
  float rate_;
  double phase_ = 0.0;
  double lfo_ = 0.0;
  std::uint32_t rng_;
  float noise_k_;  // one-pole coefficient of the breath noise's low part (removed)
  float noise_low_ = 0.0f;
  float last_breath_ = 0.0f;
};

}  // namespace speech
