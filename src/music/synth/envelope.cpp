/*
 * Evaluates breakpoint lists, either as a repeating wave or as a one-time envelope. Both readers
 * find the segment around x, take x's fraction of it and let interpolate bend that fraction
 * through shape_curve. The curve stored in a point shapes the segment that starts there. Points
 * must come in rising position, since the searches never sort them.
 */
#include "music/synth/envelope.h"

#include <cmath>
#include <numbers>

namespace music::synth {
namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Interpolates between two values with a fraction shaped by the segment's curve.
float interpolate(float from, float to, float fraction, Curve curve) {
  return from + (to - from) * shape_curve(curve, fraction);
}
}  // namespace

float shape_curve(Curve curve, float x) {
  // The combined case is tested first; after either single test it would come out as a one-sided
  // ease.
  if (curve.ease_in && curve.ease_out) return (1.0f - std::cos(x * kPi)) / 2.0f;
  if (curve.ease_in) return 1.0f - std::cos(x * kPi / 2.0f);
  if (curve.ease_out) return std::sin(x * kPi / 2.0f);
  return x;
}

float sample_wave_at(std::span<const WavePoint> points, float x) {
  if (points.empty()) return 0.0f;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const WavePoint& a = points[k];
    const WavePoint& b = points[k + 1];
    if (a.position <= x && x < b.position) {
      const float span = b.position - a.position;
      const float fraction = span <= 0.0f ? 1.0f : (x - a.position) / span;
      return interpolate(a.value, b.value, fraction, a.curve);
    }
  }
  const WavePoint& first = points.front();
  const WavePoint& last = points.back();
  const float span = first.position + 1.0f - last.position;
  // An x before the first point moves up one cycle to lie past the last. With points at 0.25 and
  // 0.75, x = 0.1 becomes 1.1, which is (1.1 − 0.75)/0.5 = 0.7 of the way through the wrap
  // segment.
  const float xx = x < first.position ? x + 1.0f : x;
  const float fraction = span <= 0.0f ? 1.0f : (xx - last.position) / span;
  return interpolate(last.value, first.value, fraction, last.curve);
}

Wavetable sample_wave(std::span<const WavePoint> points, std::size_t size) {
  if (points.empty()) return {};
  if (points.size() == 1) return Wavetable(size, points.front().value);
  Wavetable table(size);
  for (std::size_t i = 0; i < size; ++i) {
    table[i] = sample_wave_at(points, static_cast<float>(i) / static_cast<float>(size));
  }
  return table;
}

float sample_envelope(std::span<const WavePoint> points, float x) {
  if (points.empty()) return 0.0f;
  if (points.size() == 1 || x <= points.front().position) return points.front().value;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const WavePoint& a = points[k];
    const WavePoint& b = points[k + 1];
    // Two points at one position make a jump: with points at 0, 0.5, 0.5 and 1, x = 0.5 passes
    // both and starts the last segment at the later value.
    if (x < b.position) {
      const float span = b.position - a.position;
      const float fraction = span <= 0.0f ? 1.0f : (x - a.position) / span;
      return interpolate(a.value, b.value, fraction, a.curve);
    }
  }
  return points.back().value;
}

}  // namespace music::synth
