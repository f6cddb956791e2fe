/*
 * Computes level, offset and continuity figures straight from interleaved samples, without keeping
 * state between calls. The seam measurements compare the step across a join with the steps inside
 * short windows on both sides, and the level after it with the level before. A loop is measured by
 * the same code, as a signal followed by itself. Floors keep silence from producing infinities or
 * divisions by zero.
 */
#include "music/analysis/signal.h"

#include <algorithm>
#include <cmath>

#include "music/analysis/loudness.h"

namespace music::analysis {
namespace {

constexpr float kStepFloor = 1e-5f;  // -100 dBFS: smaller steps are inaudible
constexpr double kLevelFloor = 1e-5;

double rms_of(std::span<const float> stereo) {
  if (stereo.empty()) return 0.0;
  double sum = 0.0;
  for (float x : stereo) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(stereo.size()));
}

std::size_t frames_of(double seconds) {
  // Truncates to whole frames: 0.020 s at 44,100 Hz is 882 frames.
  return static_cast<std::size_t>(seconds * kSampleRate);
}

}  // namespace

SignalStats measure_signal(std::span<const float> stereo) {
  SignalStats s;
  const std::size_t frames = stereo.size() / 2;
  if (frames == 0) return s;
  double sum_l = 0, sum_r = 0, sum_ll = 0, sum_rr = 0, sum_lr = 0;
  for (std::size_t f = 0; f < frames; ++f) {
    const double l = stereo[2 * f], r = stereo[2 * f + 1];
    s.peak = std::max({s.peak, std::fabs(stereo[2 * f]), std::fabs(stereo[2 * f + 1])});
    sum_l += l;
    sum_r += r;
    sum_ll += l * l;
    sum_rr += r * r;
    sum_lr += l * r;
  }
  const double n = static_cast<double>(frames);
  s.rms = std::sqrt((sum_ll + sum_rr) / (2.0 * n));
  const double mean_l = sum_l / n, mean_r = sum_r / n;
  // On equal magnitudes the left channel's mean is reported.
  s.dc = std::fabs(mean_l) >= std::fabs(mean_r) ? mean_l : mean_r;
  const double var_l = sum_ll / n - mean_l * mean_l, var_r = sum_rr / n - mean_r * mean_r;
  constexpr double kSilent = 1e-12;
  // Dividing by a near-zero variance would be meaningless, so a constant channel, even one with an
  // offset, leaves the correlation at its default of 1.
  if (var_l > kSilent && var_r > kSilent) {
    // Rounding can push the quotient slightly past ±1, hence the clamp.
    s.correlation = std::clamp((sum_lr / n - mean_l * mean_r) / std::sqrt(var_l * var_r), -1.0, 1.0);
  }
  return s;
}

Seam measure_seam(std::span<const float> before, std::span<const float> after) {
  Seam seam;
  if (before.size() < 2 || after.size() < 2) return seam;
  const std::size_t last = before.size() - 2;
  seam.step = std::max(std::fabs(after[0] - before[last]), std::fabs(after[1] - before[last + 1]));
  const std::size_t step_window = 2 * std::min(frames_of(kSeamStepWindowSeconds), before.size() / 2);
  // Starts one frame into the window because each step looks back a frame. With 10 samples before
  // the seam the window is all 10 and i runs from 2 to 8; with a single frame the loop does not
  // run.
  for (std::size_t i = before.size() - step_window + 2; i < before.size(); i += 2) {
    seam.largest_step_before = std::max({seam.largest_step_before, std::fabs(before[i] - before[i - 2]),
                                         std::fabs(before[i + 1] - before[i - 1])});
  }
  const std::size_t after_window = 2 * std::min(frames_of(kSeamStepWindowSeconds), after.size() / 2);
  for (std::size_t i = 2; i < after_window; i += 2) {
    seam.largest_step_after = std::max({seam.largest_step_after, std::fabs(after[i] - after[i - 2]),
                                        std::fabs(after[i + 1] - after[i - 1])});
  }
  // The floor on both sides makes a silent join read 1 instead of 0/0. A step of 0.2 against a
  // largest neighbour of 0.01 reads 20.
  seam.step_ratio = std::max(seam.step, kStepFloor) /
                    std::max({seam.largest_step_before, seam.largest_step_after, kStepFloor});
  const std::size_t level_window = 2 * frames_of(kSeamLevelWindowSeconds);
  const double rms_before = rms_of(before.last(std::min(level_window, before.size())));
  const double rms_after = rms_of(after.first(std::min(level_window, after.size())));
  // With both levels floored, silence into silence reads 0 dB, and an RMS of 0.1 falling to
  // silence reads -80 dB.
  seam.level_change_db = to_db(std::max(rms_after, kLevelFloor)) - to_db(std::max(rms_before, kLevelFloor));
  return seam;
}

Seam measure_loop_seam(std::span<const float> stereo, std::size_t loop_start) {
  // Rounds an odd index down to the left sample of its frame, so the channels do not swap.
  loop_start &= ~std::size_t{1};
  if (loop_start + 2 > stereo.size()) return Seam{};
  // Every repeat of the loop region is followed by its own start.
  const std::span<const float> loop = stereo.subspan(loop_start);
  return measure_seam(loop, loop);
}

std::size_t longest_quiet_run(std::span<const float> stereo, double threshold_dbfs,
                              std::size_t window_frames) {
  // A window of 0 would never advance the loop below.
  window_frames = std::max<std::size_t>(window_frames, 1);
  std::size_t longest = 0, run = 0;
  // A remainder shorter than a window is not measured.
  for (std::size_t at = 0; at + 2 * window_frames <= stereo.size(); at += 2 * window_frames) {
    // A silent window is -inf dB and so lies below any finite threshold. With windows of 100
    // frames, quiet, quiet, loud, quiet gives 200.
    if (to_db(rms_of(stereo.subspan(at, 2 * window_frames))) < threshold_dbfs) {
      run += window_frames;
      longest = std::max(longest, run);
    } else {
      run = 0;
    }
  }
  return longest;
}

}  // namespace music::analysis
