// The song player's stingers: phrases of a motif bank laid over the current song on a beat it chooses.
//
// The SongPlayer members that schedule stingers are defined in stingers.cpp; this header holds what they
// share with the rest of the player.
#pragma once

#include <cstdint>
#include <string_view>

#include "music/track/layer.h"
#include "music/track/song.h"

namespace music::player {

// A layer holding one instance of `motif` played by `sound`, transposed: how stingers and transition
// phrases are rendered.
track::Layer one_motif_layer(std::string_view motif, std::string_view sound, float transpose);

// Frames from the song start to `beat` on the tempo curve: truncated, saturating, at least 0.
std::uint64_t frames_at(const track::Tempo& tempo, double beat);

}  // namespace music::player
