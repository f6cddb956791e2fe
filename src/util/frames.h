// Seconds to frames at the program's sample rate, the one conversion every part of the music engine uses.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/sample_rate.h"

namespace util {

// Whole frames in `seconds`: truncated; negative and NaN give 0; past what 64 bits hold, the largest value.
inline std::uint64_t frames_from_seconds(double seconds) {
  const double frames = std::trunc(seconds * kSampleRate);
  if (!(frames > 0.0)) return 0;
  // 2^64 as a double: every double below it fits.
  if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

}  // namespace util
