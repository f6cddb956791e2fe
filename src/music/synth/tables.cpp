/*
 * Turns wave names and pulse duties into the tables Voice reads. Names go through resolve_table,
 * and the first one that cannot be resolved ends the whole call with its UnknownWave.
 */
#include "music/synth/tables.h"

#include "music/synth/envelope.h"

namespace music::synth {

util::Result<Wavetable, UnknownWave> resolve_table(const WaveLookup& waves, std::string_view name) {
  // Drawn waves are asked first, so one can replace a standard waveform of the same name. One
  // without points gives an empty table, not an error.
  if (const auto* points = waves.wave(name)) return sample_wave(*points, kTableSize);
  if (auto table = standard_waveform(name, kTableSize)) return std::move(*table);
  return util::fail(UnknownWave{std::string(name)});
}

util::Result<std::vector<Wavetable>, UnknownWave> resolve_waves(const WaveLookup& waves,
                                                                const track::Sound& sound) {
  std::vector<Wavetable> tables;
  tables.reserve(sound.harmonics.size());
  for (const auto& h : sound.harmonics) {
    // A pulse's wave name is never looked up, so an unknown one does not fail here. Each harmonic
    // must still push exactly one table, because Voice pairs them by index.
    if (h.duty > 0.0f) {
      tables.push_back(pulse_table(h.duty, kTableSize));
      continue;
    }
    auto table = resolve_table(waves, h.wave);
    if (!table) return util::fail(table.error());
    tables.push_back(std::move(*table));
  }
  return tables;
}

namespace {
util::Result<Wavetable, UnknownWave> lfo_table(const WaveLookup& waves, const track::Lfo& lfo) {
  // The negated test also treats a NaN depth as off.
  if (!(lfo.depth > 0.0f)) return Wavetable{};
  return resolve_table(waves, lfo.wave.empty() ? std::string_view("sine") : std::string_view(lfo.wave));
}
}  // namespace

util::Result<LfoTables, UnknownWave> lfo_tables(const WaveLookup& waves, const track::Sound& sound) {
  auto vibrato = lfo_table(waves, sound.vibrato);
  if (!vibrato) return util::fail(vibrato.error());
  auto tremolo = lfo_table(waves, sound.tremolo);
  if (!tremolo) return util::fail(tremolo.error());
  return LfoTables{std::move(*vibrato), std::move(*tremolo)};
}

}  // namespace music::synth
