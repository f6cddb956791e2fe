// Plain measurements of interleaved stereo signals at 44,100 Hz: peak, RMS, DC offset, left/right
// correlation, the join of a loop (its seam) and silent holes. Used by lumarel-track and by tests that
// check rendered music. Offline only.
#pragma once

#include <cstddef>
#include <span>

namespace music::analysis {

struct SignalStats {
  float peak = 0.0f;         // largest magnitude of either channel
  double rms = 0.0;          // over both channels
  double dc = 0.0;           // the mean of the channel whose mean is larger in magnitude (signed)
  double correlation = 1.0;  // Pearson correlation of left and right; 1 when either is silent
};

SignalStats measure_signal(std::span<const float> stereo);

// How one stretch of signal joins the next. A seam is clean when its step is no larger than the largest
// step just before it and the level does not dip across it (level change above -3 dB). A note that
// starts right at the seam out of silence steps as much as the frames after it: `step_ratio` compares
// the step with the largest step on either side, so such an onset reads 1, while a cut reads far above.
struct Seam {
  float step = 0.0f;                 // largest channel difference across the seam
  float largest_step_before = 0.0f;  // largest frame-to-frame difference in the 20 ms before
  float largest_step_after = 0.0f;   // ... and in the 20 ms after
  double step_ratio = 0.0;           // step / the larger of both (steps under 1e-5 count as 1e-5)
  double level_change_db = 0.0;      // RMS of the 50 ms after over the 50 ms before (floored at -100 dBFS)
};

inline constexpr double kSeamStepWindowSeconds = 0.020;
inline constexpr double kSeamLevelWindowSeconds = 0.050;

// The join where `before` (frames up to the seam) is followed by `after` (frames from the seam).
Seam measure_seam(std::span<const float> before, std::span<const float> after);

// The seam of a looping buffer: its end joined to its loop start (a sample index, even). A buffer whose
// loop keeps no frame has no seam (a default Seam).
Seam measure_loop_seam(std::span<const float> stereo, std::size_t loop_start);

// The longest run of frames, in whole windows of `window_frames`, whose RMS lies below `threshold_dbfs`.
std::size_t longest_quiet_run(std::span<const float> stereo, double threshold_dbfs,
                              std::size_t window_frames);

}  // namespace music::analysis
