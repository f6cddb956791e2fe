// Pitch in a tuning, and the per-note frequency and volume envelopes a voice follows.
#pragma once

#include <cstdint>
#include <vector>

#include "music/track/note.h"
#include "music/track/tuning.h"
#include "music/track/wave_point.h"

namespace music::synth {

// Hz of `pitch` steps above the reference in `tuning`: whole steps through the ratios and the period,
// fractional steps interpolated geometrically toward the next step. Pitch 0 is the reference.
float pitch_to_frequency_in(const track::Tuning& tuning, float pitch, float reference);

// Twelve-tone equal temperament with period 2 (ratios 2^(k/12)).
const track::Tuning& equal_temperament();

// The points repeated `count` times over [0, 1] (copy j maps t to t/count + j/count); count 0 or 1, or
// no points, copies them unchanged.
std::vector<track::WavePoint> repeat_envelope(const std::vector<track::WavePoint>& points,
                                              std::uint32_t count);

// The note's pitch contour in Hz (repeated by the note's repeat count), pitch offset by `detune`
// steps; a flat note gives one point at its frequency.
std::vector<track::WavePoint> frequency_envelope(const track::Note& note, const track::Tuning& tuning,
                                                 float reference, float detune);

// The note's volume curve (repeated like the pitch curve) times the note volume and `gain`; a flat
// note gives one point of note volume·gain.
std::vector<track::WavePoint> volume_envelope(const track::Note& note, float gain);

// Pitch curve from 0 to `amount` semitones with `curve`; empty when amount is 0.
std::vector<track::WavePoint> ramp_curve(float amount, track::Curve curve);
// Volume curve from 1 to `target` with `curve`; empty when target is 1.
std::vector<track::WavePoint> volume_ramp(float target, track::Curve curve);

}  // namespace music::synth
