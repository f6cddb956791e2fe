#include "app/time_histogram.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr double kFineWidth = 0.01;  // ms
constexpr double kFineEnd = 100.0;
constexpr double kCoarseWidth = 1.0;
constexpr double kCoarseEnd = 10'000.0;
constexpr auto kFineBins = static_cast<std::size_t>(kFineEnd / kFineWidth);
constexpr auto kCoarseBins = static_cast<std::size_t>((kCoarseEnd - kFineEnd) / kCoarseWidth);
constexpr std::size_t kBins = kFineBins + kCoarseBins + 1;  // the last: everything from kCoarseEnd on

}  // namespace

TimeHistogram::TimeHistogram() : bins_(kBins, 0) {}

std::size_t TimeHistogram::bin_of(double ms) {
  if (!(ms > 0)) return 0;  // negative and NaN count as nothing
  // A nudge of a billionth so that a value meant to be on an edge (16.7 read from a float) stays on it.
  if (ms < kFineEnd) return static_cast<std::size_t>(std::floor(ms / kFineWidth + 1e-9));
  if (ms < kCoarseEnd)
    return kFineBins + static_cast<std::size_t>(std::floor((ms - kFineEnd) / kCoarseWidth + 1e-9));
  return kBins - 1;
}

double TimeHistogram::lower_edge(std::size_t bin) {
  if (bin < kFineBins) return static_cast<double>(bin) * kFineWidth;
  return kFineEnd + static_cast<double>(bin - kFineBins) * kCoarseWidth;
}

void TimeHistogram::add(double ms) {
  ++bins_[std::min(bin_of(ms), kBins - 1)];
  ++count_;
  max_ = std::max(max_, ms);
}

double TimeHistogram::percentile(double q) const {
  if (count_ == 0) return 0;
  const auto rank = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::ceil(q * static_cast<double>(count_))), 1, count_);
  std::size_t seen = 0;
  for (std::size_t bin = 0; bin < kBins; ++bin) {
    seen += bins_[bin];
    if (seen >= rank) return bin == kBins - 1 ? max_ : std::min(lower_edge(bin), max_);
  }
  return max_;
}

std::size_t TimeHistogram::count_above(double ms) const {
  std::size_t above = 0;
  for (std::size_t bin = bin_of(ms) + 1; bin < kBins; ++bin) above += bins_[bin];
  return above;
}

}  // namespace app
