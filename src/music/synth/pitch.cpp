/*
 * Converts pitches to Hz through a tuning and builds the point lists a voice reads over a note.
 * Note curves are repeated first and scaled afterwards: pitch offsets go through the tuning point
 * by point, volumes are multiplied. A flat note becomes a single point, which Voice treats as a
 * constant.
 */
#include "music/synth/pitch.h"

#include <cmath>

namespace music::synth {

float pitch_to_frequency_in(const track::Tuning& tuning, float pitch, float reference) {
  const std::size_t count = tuning.ratios.size();
  const float n = static_cast<float>(count == 0 ? 1 : count);
  // Rounding down, not toward zero, makes pitches below the reference count up from a lower
  // period: with 12 steps, pitch −1 gives octave −1 and q = 11.
  const float octave = std::floor(pitch / n);
  const float q = pitch - octave * n;
  const float kf = std::floor(q);
  const std::size_t k = kf > 0.0f ? static_cast<std::size_t>(kf) : 0;
  const float r = k < count ? tuning.ratios[k] : 1.0f;
  float g = std::pow(tuning.period, octave) * r;
  const float f = q - static_cast<float>(k);
  if (f != 0.0f) {
    // Above the last step comes the first ratio one period up, so with 12 steps pitch 11.5 gives
    // the geometric mean of ratios[11] and period·ratios[0].
    const float next =
        k + 1 < count ? tuning.ratios[k + 1] : tuning.period * (count > 0 ? tuning.ratios[0] : 1.0f);
    g *= std::pow(next / r, f);
  }
  return reference * g;
}

const track::Tuning& equal_temperament() {
  static const track::Tuning tuning = [] {
    track::Tuning t;
    t.period = 2.0f;
    t.ratios.clear();
    for (int k = 0; k < 12; ++k) t.ratios.push_back(std::exp2(static_cast<float>(k) / 12.0f));
    return t;
  }();
  return tuning;
}

std::vector<track::WavePoint> repeat_envelope(const std::vector<track::WavePoint>& points,
                                              std::uint32_t count) {
  if (count <= 1 || points.empty()) return points;
  std::vector<track::WavePoint> out;
  out.reserve(points.size() * count);
  const float inv = 1.0f / static_cast<float>(count);
  for (std::uint32_t j = 0; j < count; ++j) {
    const float offset = static_cast<float>(j) / static_cast<float>(count);
    for (const auto& p : points) {
      // With count 2, a point at 0.5 lands at 0.25 and 0.75. The first copy's end and the second's
      // start meet at 0.5, where sample_envelope jumps to the later value.
      out.push_back({std::fma(p.position, inv, offset), p.value, p.curve});
    }
  }
  return out;
}

std::vector<track::WavePoint> frequency_envelope(const track::Note& note, const track::Tuning& tuning,
                                                 float reference, float detune) {
  const auto curve = note.pitch_curve();
  if (curve.empty()) {
    return {{0.0f, pitch_to_frequency_in(tuning, note.pitch + detune, reference), track::Curve::linear()}};
  }
  auto points = repeat_envelope(curve, note.repeat);
  // Only the points are converted, so between them the voice interpolates in Hz, not in pitch
  // steps.
  for (auto& p : points) p.value = pitch_to_frequency_in(tuning, note.pitch + detune + p.value, reference);
  return points;
}

std::vector<track::WavePoint> volume_envelope(const track::Note& note, float gain) {
  if (note.volume_curve.empty()) return {{0.0f, note.volume * gain, track::Curve::linear()}};
  auto points = repeat_envelope(note.volume_curve, note.repeat);
  for (auto& p : points) p.value *= note.volume * gain;
  return points;
}

std::vector<track::WavePoint> ramp_curve(float amount, track::Curve curve) {
  if (amount == 0.0f) return {};
  // The first point's curve shapes the whole ramp, since a segment takes the curve of its starting
  // point.
  return {{0.0f, 0.0f, curve}, {1.0f, amount, track::Curve::linear()}};
}

std::vector<track::WavePoint> volume_ramp(float target, track::Curve curve) {
  if (target == 1.0f) return {};
  return {{0.0f, 1.0f, curve}, {1.0f, target, track::Curve::linear()}};
}

}  // namespace music::synth
