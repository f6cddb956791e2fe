// A layer's effect chain: resolved against the document and the song, then run over the finished
// layer buffer, in place, in the order the effects were written. Offline only (never on the audio
// thread); each effect starts from silence at the start of the buffer.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/track/effect.h"
#include "music/track/song.h"
#include "util/result.h"

namespace music::render {

// Game parameter values by name; a missing parameter reads as 0.
using Params = std::map<std::string, float, std::less<>>;

// "delay_sync" becomes "echo" with the delay in seconds at the song's tempo; a "reverb" naming a preset
// takes that preset's values (UnknownReverb when the bank has none); all others pass unchanged.
util::Result<std::vector<track::Effect>, PlayerError> apply_layer_effects(
    const std::vector<track::Effect>& effects, const SoundBank& bank, const track::Tempo& tempo);

// Runs resolved effects in order over an interleaved stereo buffer. "param" cutoffs read `params` once
// for the whole buffer. Unresolved "delay_sync" and preset reverbs do nothing here.
void apply_effects(std::span<float> buffer, const std::vector<track::Effect>& effects,
                   std::uint32_t sample_rate, const Params& params);

// How many frames the resolved chain keeps sounding after its input falls silent, until its response
// has decayed by 80 dB: what a looping layer renders past its loop end before folding it back.
// Feedback that never decays (an echo's feedback or a reverb's decay of 1 or more) counts as
// kMaxEffectTailSeconds; so does any longer sum.
std::uint64_t effects_tail_frames(const std::vector<track::Effect>& effects, std::uint32_t sample_rate,
                                  const Params& params);

inline constexpr double kMaxEffectTailSeconds = 12.0;

}  // namespace music::render
