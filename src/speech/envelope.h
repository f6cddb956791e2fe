// Breakpoint envelopes over a note: pitch contours in hertz and volume curves as gain factors.
//
// These mirror the music engine's wave points so that a caller can copy its points over one by one;
// the speech module keeps its own type so that it depends on nothing of the music engine.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace speech {

// The shape of the segment that starts at a point, applied to the fraction x in 0 .. 1:
// Linear x, EaseIn 1 − cos(x·π/2), EaseOut sin(x·π/2), Ease (1 − cos(x·π))/2.
enum class Curve : std::uint8_t { Linear, EaseIn, EaseOut, Ease };

float shape(Curve curve, float x);

struct EnvelopePoint {
  float position = 0.0f;  // fraction of the note, 0 .. 1, non-decreasing along a list
  float value = 0.0f;     // hertz for pitch envelopes, linear gain for volume envelopes
  Curve curve = Curve::Linear;
};

// Reads an envelope at fraction x: no points give `fallback`, one point its value, before the first
// point the first value, after the last point the last value, in between the segment's curve.
float sample_envelope(std::span<const EnvelopePoint> points, float x, float fallback);

// The part of an envelope between fractions a < b, stretched back over 0 .. 1 (used when one note
// carries several syllables). Empty stays empty.
std::vector<EnvelopePoint> slice_envelope(std::span<const EnvelopePoint> points, float a, float b);

}  // namespace speech
