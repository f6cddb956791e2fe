/*
 * Turns a layer's effect list into sound in two steps and estimates how long that sound rings on.
 * Effects that depend on the tempo or on a named preset are first replaced by plain ones; the
 * resolved list then drives both the in-place processing and the tail estimate. Both of these skip
 * an unresolved entry silently, so resolving has to come first. They also need the same parameter
 * values, or the estimated tail belongs to other cutoffs than those heard.
 */
#include "music/render/effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "music/render/effect_dsp.h"

namespace music::render {

// The result keeps the order and length of the input, one entry for one. The first unknown preset
// name ends the whole call with an error, and the entries resolved so far are dropped.
util::Result<std::vector<track::Effect>, PlayerError> apply_layer_effects(
    const std::vector<track::Effect>& effects, const SoundBank& bank, const track::Tempo& tempo) {
  std::vector<track::Effect> resolved;
  resolved.reserve(effects.size());
  for (const track::Effect& effect : effects) {
    if (const auto* sync = std::get_if<track::DelaySync>(&effect)) {
      // The delay becomes a fixed number of seconds here, so a different tempo needs the list
      // resolved again.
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
// A parameter that was never set counts as 0, which puts a swept filter at its min_cutoff.
float param_value(const Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? 0.0f : it->second;
}
}  // namespace

// Effects run in list order over the one buffer, each taking the previous one's output as its
// input, so swapping two entries can change the sound.
void apply_effects(std::span<float> buffer, const std::vector<track::Effect>& effects,
                   std::uint32_t sample_rate, const Params& params) {
  for (const track::Effect& effect : effects) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, track::Lowpass>) {
            process_lowpass(buffer, e.cutoff, sample_rate);
          } else if constexpr (std::is_same_v<E, track::LowpassParam>) {
            // Linear sweep: from 200 to 2000 Hz, a parameter of 0.5 gives 1100 Hz. The parameter
            // is not clamped, so 2 would give 3800 Hz.
            process_lowpass(buffer,
                            e.min_cutoff + (e.max_cutoff - e.min_cutoff) * param_value(params, e.param),
                            sample_rate);
          } else if constexpr (std::is_same_v<E, track::Highpass>) {
            process_highpass(buffer, e.cutoff, sample_rate);
          } else if constexpr (std::is_same_v<E, track::HighpassParam>) {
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

namespace {

constexpr double kTailDepth = 9.2103404;  // ln(10^4): -80 dB

// Frames for a recirculation of `period` frames and loop gain `gain` to fall by 80 dB.
double recirculation_frames(double period, double gain, double cap) {
  // A negative gain flips the sign on each pass but decays by its magnitude.
  gain = std::fabs(gain);
  // Without feedback the sound leaves the line once, one period later.
  if (gain <= 0.0) return period;
  // Such a loop does not decay, so only the cap bounds it; this also keeps the logarithm below
  // from being zero or changing sign.
  if (gain >= 1.0) return cap;
  // Passes until gain^n reaches 10^-4, rounded up, plus one for the first trip through the line. A
  // gain of 0.5 gives 13.3, so 14 + 1 = 15 periods.
  return period * (std::ceil(kTailDepth / -std::log(gain)) + 1.0);
}

// Frames for a one-pole filter at `hz` to fall by 80 dB.
double one_pole_frames(double hz, double sample_rate, double cap) {
  if (!(hz > 0.0)) return 0.0;  // a cutoff of 0 silences (lowpass) or passes (highpass) at once
  // The filter state shrinks by exp(-2π·hz/sr) per frame; solving for 10^-4 gives about 646 frames
  // for 100 Hz at 44,100 Hz.
  return std::min(kTailDepth * sample_rate / (2.0 * std::numbers::pi * hz), cap);
}

}  // namespace

// Tails add up because the effects run in series: each one can still be fed by the ringing of the
// one before. Tremolo and bitcrusher add nothing, as they hold no past signal.
std::uint64_t effects_tail_frames(const std::vector<track::Effect>& effects, std::uint32_t sample_rate,
                                  const Params& params) {
  const double sr = sample_rate;
  const double cap = kMaxEffectTailSeconds * sr;
  double total = 0.0;
  for (const track::Effect& effect : effects) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, track::Lowpass> || std::is_same_v<E, track::Highpass>) {
            total += one_pole_frames(e.cutoff, sr, cap);
          } else if constexpr (std::is_same_v<E, track::LowpassParam> ||
                               std::is_same_v<E, track::HighpassParam>) {
            total += one_pole_frames(
                e.min_cutoff + (e.max_cutoff - e.min_cutoff) * param_value(params, e.param), sr, cap);
          } else if constexpr (std::is_same_v<E, track::Eq>) {
            // The same mean frequency that process_eq uses for its single filter.
            total += one_pole_frames((static_cast<double>(e.low_freq) + e.high_freq) * 0.5, sr, cap);
          } else if constexpr (std::is_same_v<E, track::Echo>) {
            if (e.mix > 0.0f) {
              // Repeats the line length and feedback clamp of process_echo; the two must change
              // together. At the 0.95 limit the echo counts as 181 periods.
              const double n = std::max(std::floor(std::max(e.delay, 0.0f) * sr), 1.0);
              total += recirculation_frames(n, std::clamp(e.feedback, 0.0f, 0.95f), cap);
            }
          } else if constexpr (std::is_same_v<E, track::Reverb>) {
            if (e.mix > 0.0f) {
              // The longest line recirculates with gain `decay` (the Hadamard rows scaled by decay/2).
              const double scale = e.room_size * 0.9 + 0.1;
              // 1613 is the longest line length in process_reverb, and the longest line is the
              // slowest to fade. A room of 0.5 gives 0.55 · 1613, so 887 frames.
              const double line = std::max(std::floor(scale * 1613.0), 1.0);
              total += std::floor(std::max(e.predelay, 0.0f) * sr) + recirculation_frames(line, e.decay, cap);
            }
          } else if constexpr (std::is_same_v<E, track::Compressor>) {
            // The gain recovers with the release; the signal it scales is already silent.
          }
        },
        effect);
  }
  // Single terms may exceed the cap, so the sum is limited once more before the conversion to an
  // integer.
  return static_cast<std::uint64_t>(std::min(total, cap));
}

}  // namespace music::render
