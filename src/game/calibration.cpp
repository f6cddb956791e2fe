/*
 * Turns taps on a steady click into one delay. Readings settle when the track's start was heard,
 * and taps are kept as raw clock times. Errors are computed on request, so an improved start
 * reading also corrects earlier taps.
 */
#include "game/calibration.h"

#include <algorithm>
#include <cmath>

namespace game {
namespace {

// An empty list is not allowed; `offset_ms` checks the counts before both calls.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

void Calibration::start() {
  start_heard_.reset();
  taps_.clear();
}

void Calibration::observe(double now, double heard) {
  if (!(heard > 0) || !std::isfinite(now)) return;  // nothing heard yet: no reading
  const double start = now - heard;
  if (!start_heard_ || start < *start_heard_) start_heard_ = start;
}

void Calibration::tap(double now) {
  if (!start_heard_ || !std::isfinite(now) || now < *start_heard_) return;
  taps_.push_back(now);
  if (taps_.size() > kMostTaps) taps_.erase(taps_.begin());
}

std::vector<double> Calibration::errors() const {
  std::vector<double> out;
  if (!start_heard_) return out;
  for (double t : taps_) {
    const double since = t - *start_heard_;
    // A tap 1.25 s after the start is nearest to the click at 1.2 s: error +0.05 s.
    out.push_back(since - std::round(since / kClickPeriod) * kClickPeriod);
  }
  return out;
}

std::optional<int> Calibration::offset_ms() const {
  const std::vector<double> all = errors();
  if (all.size() < kTapsNeeded) return std::nullopt;
  const double middle = median(all);
  std::vector<double> kept;
  for (double e : all) {
    if (std::abs(e - middle) <= kOutlier) kept.push_back(e);
  }
  if (kept.size() < kTapsNeeded) return std::nullopt;
  return static_cast<int>(std::lround(median(kept) * 1000));
}

}  // namespace game
