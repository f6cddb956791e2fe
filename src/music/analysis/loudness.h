// Loudness as broadcast and game audio measure it (ITU-R BS.1770 / EBU R128), through libebur128:
// integrated loudness in LUFS, loudness range in LU and true peak in dBTP of a finished stereo signal.
//
//   auto loudness = measure_loudness(mix);          // integrated, range and true peak
//   auto quick = measure_loudness(mix, false);      // integrated only (no oversampling), much faster
//
// A silent or too short signal (under one 400 ms block) reads -inf LUFS; its range is 0.
// Offline only: allocates.
#pragma once

#include <span>
#include <string>

#include "util/result.h"
#include "util/sample_rate.h"

namespace music::analysis {

using util::kSampleRate;

struct AnalysisError {
  std::string detail;  // the library's reason
  // "could not measure loudness: {detail}"
  std::string message() const { return "could not measure loudness: " + detail; }
};

struct Loudness {
  double integrated_lufs = 0.0;  // gated integrated loudness; -inf for silence
  double range_lu = 0.0;         // loudness range; 0 when not measured
  double true_peak_dbtp = 0.0;   // the larger channel's true peak; -inf for silence or when not measured
};

// `stereo` is interleaved L, R at 44,100 Hz. With `range_and_peak` false only the integrated loudness
// is measured (range 0, true peak -inf).
util::Result<Loudness, AnalysisError> measure_loudness(std::span<const float> stereo,
                                                       bool range_and_peak = true);

// 20·log10(x), -inf for 0.
double to_db(double linear);

}  // namespace music::analysis
