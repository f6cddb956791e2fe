// Resolving a sound's oscillator and LFO tables by wave name.
//
// Drawn waves live in the song documents; the lookup is an interface here so that the synthesizer
// does not depend on layer rendering (its SoundBank implements it).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/synth/voice.h"
#include "music/synth/waveform.h"
#include "music/track/sound.h"
#include "music/track/wave_point.h"
#include "util/result.h"

namespace music::synth {

// Finds the points of a drawn wave by exact name, or nullptr. Implementations must be safe to call
// from several render threads at once (read-only).
class WaveLookup {
 public:
  virtual ~WaveLookup() = default;
  virtual const std::vector<track::WavePoint>* wave(std::string_view name) const = 0;
};

// A wave name that is neither a drawn wave nor a standard waveform.
struct UnknownWave {
  std::string name;
  std::string message() const { return "unknown wave '" + name + "'"; }
};

// A drawn wave of that name (256 entries), else the standard waveform, else UnknownWave.
util::Result<Wavetable, UnknownWave> resolve_table(const WaveLookup& waves, std::string_view name);

// One table per harmonic in order: a pulse of the harmonic's duty when duty > 0, else its wave.
util::Result<std::vector<Wavetable>, UnknownWave> resolve_waves(const WaveLookup& waves,
                                                                const track::Sound& sound);

// The vibrato and tremolo tables, each resolved only when its depth is above 0 (an empty wave name
// means "sine"); a table not needed stays empty.
util::Result<LfoTables, UnknownWave> lfo_tables(const WaveLookup& waves, const track::Sound& sound);

// A lookup that knows no drawn waves (only the standard waveforms resolve).
class NoWaves final : public WaveLookup {
 public:
  const std::vector<track::WavePoint>* wave(std::string_view) const override { return nullptr; }
};

}  // namespace music::synth
