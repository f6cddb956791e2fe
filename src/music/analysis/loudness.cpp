/*
 * Measures a finished stereo signal by running it through one libebur128 state and then querying
 * that state. The mode is chosen first, because the library answers only the queries its state was
 * set up for; all frames go in next, and the results are read last. The first library error ends
 * the call as an AnalysisError.
 */
#include "music/analysis/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace music::analysis {
namespace {

struct StateDeleter {
  // The library takes a pointer to the pointer so it can null it; here that is the local
  // parameter.
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

util::Failure<AnalysisError> failed(const char* what, int code) {
  return util::fail(AnalysisError{std::string(what) + " (libebur128 error " + std::to_string(code) + ")"});
}

}  // namespace

double to_db(double linear) {
  // 1.0 gives 0 dB and 0.5 about -6.02; negative input also gives -inf.
  return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

util::Result<Loudness, AnalysisError> measure_loudness(std::span<const float> stereo, bool range_and_peak) {
  const int mode =
      range_and_peak ? (EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK) : EBUR128_MODE_I;
  State state(ebur128_init(2, kSampleRate, mode));
  if (!state) return util::fail(AnalysisError{"out of memory"});
  // Fed in slices: the library converts and filters in place per call.
  constexpr std::size_t kSliceFrames = 1 << 16;
  // Counts frames, not samples, hence the factor 2 in the offset below; an odd last sample is
  // dropped.
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t at = 0; at < frames; at += kSliceFrames) {
    const std::size_t n = std::min(kSliceFrames, frames - at);
    if (int r = ebur128_add_frames_float(state.get(), stereo.data() + 2 * at, n); r != EBUR128_SUCCESS)
      return failed("adding frames", r);
  }
  Loudness out;
  // Set before the early return, since the default of 0 would read as a full-scale peak.
  out.true_peak_dbtp = -std::numeric_limits<double>::infinity();
  if (int r = ebur128_loudness_global(state.get(), &out.integrated_lufs); r != EBUR128_SUCCESS)
    return failed("integrated loudness", r);
  if (!range_and_peak) return out;
  if (int r = ebur128_loudness_range(state.get(), &out.range_lu); r != EBUR128_SUCCESS)
    return failed("loudness range", r);
  double peak = 0.0;
  for (unsigned channel = 0; channel < 2; ++channel) {
    double p = 0.0;
    if (int r = ebur128_true_peak(state.get(), channel, &p); r != EBUR128_SUCCESS)
      return failed("true peak", r);
    // The library reports linear peaks, so the larger is picked before converting to dB.
    peak = std::max(peak, p);
  }
  out.true_peak_dbtp = to_db(peak);
  return out;
}

}  // namespace music::analysis
