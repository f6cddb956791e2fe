/*
 * Evaluates breakpoint curves and cuts sections out of them. Sampling finds the segment around x,
 * turns x into a fraction of that segment and bends it with the curve of the segment's first
 * point. Slicing uses the same sampling for its two new end points and rescales the points between
 * them.
 */
#include "speech/envelope.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace speech {

float shape(Curve curve, float x) {
  constexpr float pi = std::numbers::pi_v<float>;
  switch (curve) {
    case Curve::Linear:
      return x;
    case Curve::EaseIn:
      return 1.0f - std::cos(x * pi * 0.5f);
    case Curve::EaseOut:
      return std::sin(x * pi * 0.5f);
    case Curve::Ease:
      return (1.0f - std::cos(x * pi)) * 0.5f;
  }
  return x;
}

float sample_envelope(std::span<const EnvelopePoint> points, float x, float fallback) {
  if (points.empty()) return fallback;
  if (points.size() == 1 || x <= points.front().position) return points.front().value;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const auto& a = points[k];
    const auto& b = points[k + 1];
    // The strict comparison makes x at a shared position fall through to the later point, so two
    // points at one position form a step. Halfway from 200 to 400, Linear gives 300 and EaseIn
    // about 258.6.
    if (x < b.position) {
      const float span = b.position - a.position;
      const float t = span > 0.0f ? std::clamp((x - a.position) / span, 0.0f, 1.0f) : 1.0f;
      return a.value + (b.value - a.value) * shape(a.curve, t);
    }
  }
  return points.back().value;
}

std::vector<EnvelopePoint> slice_envelope(std::span<const EnvelopePoint> points, float a, float b) {
  std::vector<EnvelopePoint> out;
  if (points.empty()) return out;
  // An empty or reversed range, or a NaN bound, becomes one constant point, so the division by
  // span below is never by zero.
  if (!(b > a)) {
    out.push_back({0.0f, sample_envelope(points, a, 0.0f), Curve::Linear});
    return out;
  }
  const float span = b - a;
  // The curve of the segment that holds a given fraction (the curve of the point that starts it).
  const auto curve_at = [&](float x) {
    Curve c = points.front().curve;
    for (const auto& p : points) {
      if (p.position <= x) c = p.curve;
    }
    return c;
  };
  out.push_back({0.0f, sample_envelope(points, a, 0.0f), curve_at(a)});
  for (const auto& p : points) {
    // Points exactly at a or b are left out because the sampled ends stand for them. Slicing 0.25
    // .. 0.75 moves a point at 0.5 to (0.5 - 0.25) / 0.5 = 0.5.
    if (p.position > a && p.position < b) out.push_back({(p.position - a) / span, p.value, p.curve});
  }
  out.push_back({1.0f, sample_envelope(points, b, 0.0f), Curve::Linear});
  return out;
}

}  // namespace speech
