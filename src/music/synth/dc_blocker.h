// A DC-blocking one-pole high-pass at 5 Hz: y = x - x_prev + r·y_prev, r = exp(-2π·5/44,100).
//
// Pulse waves with a duty other than one half and other asymmetric sounds carry a constant offset that
// would shift the whole mix; every rendered layer, stinger and one-shot passes this filter. It starts
// from silence, runs sample by sample in order (deterministic on any thread) and never allocates, so it
// may run on the audio thread. Its gain is 1 within 0.1 dB from 40 Hz up.
#pragma once

#include <cstddef>
#include <span>

namespace music::synth {

inline constexpr float kDcBlockerHz = 5.0f;
// exp(-2π·5/44,100), in single precision.
inline constexpr float kDcBlockerPole = 0.99928787f;
// Frames the filter's response takes to fall below -80 dB (9.2 time constants).
inline constexpr std::size_t kDcBlockerTailFrames = 12930;

struct DcBlocker {
  float x_prev = 0.0f;
  float y_prev = 0.0f;

  float process(float x) noexcept {
    const float y = x - x_prev + kDcBlockerPole * y_prev;
    x_prev = x;
    y_prev = y;
    return y;
  }
  void run(std::span<float> mono) noexcept {
    for (float& x : mono) x = process(x);
  }
};

// Filters an interleaved stereo buffer in place, each channel from silence. Four frames at a time, each
// computed from the output before the block (y[n+k] = r^(k+1)·y[n-1] + Σ r^(k-j)·d[n+j], d the input
// differences), so the recursion waits on one multiply-add per four frames instead of per frame. The
// result differs from `DcBlocker` only by rounding, and is the same on every thread.
void block_dc_stereo(std::span<float> stereo) noexcept;

}  // namespace music::synth
