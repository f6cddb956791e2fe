/*
 * Prepares a layer's effect list and runs it over a rendered buffer in place. One step replaces
 * effects that depend on the tempo or on the sound bank with plain ones holding seconds and
 * numbers; the other walks the resulting list and hands the same buffer to one DSP routine after
 * another. The first step must come before the second, because the second passes over unresolved
 * entries without an error.
 */
#include "music/player/effects.h"

#include <algorithm>
#include <type_traits>

#include "music/player/effect_dsp.h"

namespace music::player {

// The result has the same length and order as `effects`. The first unknown reverb preset ends the
// call with an error, so a caller never gets a partly resolved list.
util::Result<std::vector<track::Effect>, PlayerError> apply_layer_effects(
    const std::vector<track::Effect>& effects, const SoundBank& bank, const track::Tempo& tempo) {
  std::vector<track::Effect> resolved;
  resolved.reserve(effects.size());
  for (const track::Effect& effect : effects) {
    // The delay in beats is measured from the song start on the tempo curve: if beat 0.5 falls at
    // 0.25 s, the echo repeats every 0.25 s for the whole layer, even where the tempo changes
    // later.
    if (const auto* sync = std::get_if<track::DelaySync>(&effect)) {
      resolved.push_back(
          track::Echo{static_cast<float>(tempo.seconds_at(sync->beats)), sync->feedback, sync->mix});
    } else if (const auto* ref = std::get_if<track::ReverbPresetRef>(&effect)) {
      const track::ReverbPreset* preset = bank.reverb_preset(ref->preset);
      if (!preset) return util::fail(PlayerError::unknown_reverb(ref->preset));
      resolved.push_back(track::Reverb{preset->room_size, preset->decay, preset->mix, preset->predelay});
    } else {
      resolved.push_back(effect);
    }
  }
  return resolved;
}

namespace {
// A parameter missing from the map counts as 0, which puts a parameter-driven filter at its
// `min_cutoff`.
float param_value(const Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? 0.0f : it->second;
}
}  // namespace

void apply_effects(std::span<float> buffer, const std::vector<track::Effect>& effects,
                   std::uint32_t sample_rate, const Params& params) {
  // List order is audible: each effect works on the output of the one before it, so an echo ahead
  // of a bitcrusher has its repeats crushed too.
  for (const track::Effect& effect : effects) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, track::Lowpass>) {
            process_lowpass(buffer, e.cutoff, sample_rate);
          } else if constexpr (std::is_same_v<E, track::LowpassParam>) {
            // Linear between the two cutoffs: with 200 and 2000, a parameter of 0.5 gives 1100.
            process_lowpass(buffer,
                            e.min_cutoff + (e.max_cutoff - e.min_cutoff) * param_value(params, e.param),
                            sample_rate);
          } else if constexpr (std::is_same_v<E, track::Highpass>) {
            process_highpass(buffer, e.cutoff, sample_rate);
          } else if constexpr (std::is_same_v<E, track::HighpassParam>) {
            // A parameter below 0 can push the result under zero: 100 to 1000 with a parameter of
            // -1 gives -800, which the next line raises to 0.
            const float cutoff = e.min_cutoff + (e.max_cutoff - e.min_cutoff) * param_value(params, e.param);
            process_highpass(buffer, std::max(cutoff, 0.0f), sample_rate);
          } else if constexpr (std::is_same_v<E, track::Echo>) {
            process_echo(buffer, e.delay, e.feedback, e.mix, sample_rate);
          } else if constexpr (std::is_same_v<E, track::TremoloEffect>) {
            process_tremolo(buffer, e.rate, e.depth, sample_rate);
          } else if constexpr (std::is_same_v<E, track::Bitcrusher>) {
            process_bitcrusher(buffer, e.bits);
          } else if constexpr (std::is_same_v<E, track::Compressor>) {
            process_compressor(buffer, e.threshold, e.ratio, e.attack, e.release, sample_rate);
          } else if constexpr (std::is_same_v<E, track::Eq>) {
            process_eq(buffer, e.low_db, e.high_db, e.low_freq, e.high_freq, sample_rate);
          } else if constexpr (std::is_same_v<E, track::Reverb>) {
            process_reverb(buffer, e.room_size, e.decay, e.mix, e.predelay, sample_rate);
          }
          // DelaySync and ReverbPresetRef are resolved by apply_layer_effects before processing.
        },
        effect);
  }
}

}  // namespace music::player
