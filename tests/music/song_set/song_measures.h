// What a listener hears in a rendered song beyond its loudness: the level of each octave band, the
// momentary loudness of a moment and how alike the onset patterns of neighbouring bars are.
// Interleaved stereo at 44,100 Hz; offline only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

#include "music/analysis/loudness.h"

namespace lumarel::testing {

// Octave bands by their centre, 63 Hz to 8 kHz.
inline constexpr std::array<double, 8> kOctaveCentres = {63, 125, 250, 500, 1000, 2000, 4000, 8000};
inline constexpr double kRate = 44100.0;

// A band-pass biquad one octave wide (0 dB at its centre), run three times for skirts steep enough that a
// loud neighbour does not leak in.
class OctaveFilter {
 public:
  explicit OctaveFilter(double centre) {
    const double w = 2.0 * std::numbers::pi * centre / kRate;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 1.0 * w / std::sin(w));
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double operator()(double x) { return stage(third_, stage(second_, stage(first_, x))); }

 private:
  struct State {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  double stage(State& s, double x) const {
    const double y = b0_ * x + b2_ * s.x2 - a1_ * s.y1 - a2_ * s.y2;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
  }
  double b0_, b2_, a1_, a2_;
  State first_, second_, third_;
};

inline double power_db(double power) {
  return power > 0 ? 10.0 * std::log10(power) : -200.0;
}

// The level in dB of each octave band over the whole signal (both channels' power summed).
inline std::array<double, kOctaveCentres.size()> octave_levels(std::span<const float> stereo) {
  std::array<double, kOctaveCentres.size()> levels{};
  const std::size_t frames = stereo.size() / 2;
  for (std::size_t b = 0; b < kOctaveCentres.size(); ++b) {
    OctaveFilter left(kOctaveCentres[b]), right(kOctaveCentres[b]);
    double sum = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double l = left(stereo[2 * i]), r = right(stereo[2 * i + 1]);
      sum += l * l + r * r;
    }
    levels[b] = power_db(frames ? sum / frames : 0.0);
  }
  return levels;
}

// Left over right in dB within one octave band: where a kick or a bass sits in the stereo image.
inline double band_balance_db(std::span<const float> stereo, double centre) {
  OctaveFilter left(centre), right(centre);
  double l2 = 0, r2 = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    const double l = left(stereo[i]), r = right(stereo[i + 1]);
    l2 += l * l;
    r2 += r * r;
  }
  return l2 > 0 && r2 > 0 ? 10.0 * std::log10(l2 / r2) : 0.0;
}

// The loudness of the 400 ms starting at `frame` (clamped into the signal), in LUFS.
inline double momentary_lufs(std::span<const float> stereo, std::size_t frame) {
  constexpr std::size_t kBlock = 17640;
  const std::size_t frames = stereo.size() / 2;
  if (frames < kBlock) return -INFINITY;
  frame = std::min(frame, frames - kBlock);
  auto measured = music::analysis::measure_loudness(stereo.subspan(2 * frame, 2 * kBlock), false);
  return measured ? measured->integrated_lufs : -INFINITY;
}

// An onset strength per 10 ms frame: how much the level of each octave band rises from the frame before,
// summed over the bands (in dB, rises only), so a drum hit, a note and a chord change all count.
inline std::vector<double> onset_strength(std::span<const float> stereo) {
  constexpr std::size_t kHop = 441;
  const std::size_t frames = stereo.size() / 2 / kHop;
  std::vector<double> onsets(frames, 0.0);
  for (double centre : kOctaveCentres) {
    OctaveFilter filter(centre);
    double previous = -200;
    for (std::size_t f = 0; f < frames; ++f) {
      double sum = 0;
      for (std::size_t i = f * kHop; i < (f + 1) * kHop; ++i) {
        const double y = filter(0.5 * (stereo[2 * i] + stereo[2 * i + 1]));
        sum += y * y;
      }
      const double level = std::max(power_db(sum / kHop), -90.0);
      onsets[f] += std::max(0.0, level - previous);
      previous = level;
    }
  }
  return onsets;
}

// Pearson correlation of two equally long stretches; 1 when either is flat.
inline double correlation(std::span<const double> a, std::span<const double> b) {
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return 1.0;
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double ab = 0, aa = 0, bb = 0;
  for (std::size_t i = 0; i < n; ++i) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 1.0;
}

}  // namespace lumarel::testing
