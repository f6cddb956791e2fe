// Finding the sound a note names: the document's own sounds, else the standard-waveform instruments every
// song may use without defining them.
#pragma once

#include <optional>
#include <string_view>

#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/track/sound.h"
#include "util/result.h"

namespace music::render {

// The bank's sound of that name (a copy), else the default instrument of a standard waveform name,
// else UnknownSound.
util::Result<track::Sound, PlayerError> resolve_sound(const SoundBank& bank, std::string_view name);

// For "saw", "sine", "hill", "triangle", "hard_square", "soft_square": one harmonic of that wave,
// attack 0.004 s linear, decay 0.04 s ease, sustain 1, volume 0.4. Nothing for other names.
std::optional<track::Sound> default_instrument(std::string_view name);

}  // namespace music::render
