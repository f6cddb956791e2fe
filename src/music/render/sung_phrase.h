// Sung notes of a layer: grouped into phrases and rendered by the speech module's singer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/render/flatten.h"
#include "music/track/song.h"
#include "music/track/sound.h"
#include "speech/phrase.h"
#include "util/result.h"

namespace music::render {

// A sound with a voice preset is sung: its notes are rendered as phrases by the singer, not as voices.
bool is_sung(const track::Sound* sound);

// The sound's "@voice" directive and volume in the singer's own terms.
speech::VoiceSettings voice_settings(const track::Sound& sound);

// Maps a singer's error onto the player's: UnknownVoice for a preset, InvalidNoteText for a phoneme.
PlayerError from_speech_error(const speech::SpeechError& error);

// Sorts the notes by start (stable), groups them into phrases (a bound note joins the previous phrase
// of the same sound), sings each phrase with its sound's voice and mixes it at its first note's frame
// with the layer's gains and frame limit. Every note must name a bank sound with a voice.
util::Result<void, PlayerError> render_sung_notes(std::span<const PlacedNote* const> notes,
                                                  const track::Tempo& tempo, const SoundBank& bank,
                                                  float left, float right, std::optional<std::uint64_t> limit,
                                                  std::vector<float>& buffer);

}  // namespace music::render
