// Breakpoint curves: segment shapes, drawn single-cycle waves and one-shot envelopes.
//
// A list of `WavePoint`s (music/track/wave_point.h) is read two ways: as a periodic drawn wave over one
// cycle [0, 1) (`sample_wave_at`), or once, as an envelope over a note (`sample_envelope`).
#pragma once

#include <cstddef>
#include <span>

#include "music/synth/waveform.h"
#include "music/track/wave_point.h"

namespace music::synth {

using track::Curve;
using track::WavePoint;

// Shapes a segment fraction x in [0, 1]: linear x, ease-in 1 − cos(xπ/2), ease-out sin(xπ/2),
// ease (1 − cos(xπ))/2.
float shape_curve(Curve curve, float x);

// A drawn wave read as periodic over [0, 1): the segment holding x, or the wrap segment from the last
// point to the first point one cycle later. No points give 0.
float sample_wave_at(std::span<const WavePoint> points, float x);

// A table of `size` entries from a drawn wave: empty for no points, constant for one point, else
// entry i = sample_wave_at(points, i/size).
Wavetable sample_wave(std::span<const WavePoint> points, std::size_t size);

// An envelope read once at x: no points give 0, one point its value; before the first point the first
// value holds, after the last the last value holds.
float sample_envelope(std::span<const WavePoint> points, float x);

}  // namespace music::synth
