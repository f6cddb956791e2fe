// Which phrase a stinger plays, chosen for the chord sounding where it lands.
//
// A stinger starts on a beat ahead (the next beat, for every stinger the game asks for). The chord there is
// the one of the song that will be playing then: the current song's chord track at that beat, or, when the
// beat lies past the current song's end, the next song's at its entry beat. The kill motif is played on
// that chord's root; the milestone and the boss's fall are arpeggios of it, major, minor or open (root,
// fifth and octaves, for suspended and power chords). A song without a chord track keeps the older rule:
// the kill takes the key of the song's last key cue (audio.h: key_at), the other stingers play as written.
//
// Pure functions of the song program and what the player says about the next song; the game thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "audio/audio.h"
#include "music/player/stingers.h"
#include "music/track/chords.h"
#include "music/track/program.h"

namespace audio {

// The phrases of the stinger bank and the sounds that play them.
inline constexpr const char* kKillSound = "spark";
inline constexpr const char* kArpeggioSound = "lead";
inline constexpr const char* kHitSound = "stab";
inline constexpr const char* kTauntSound = "orc";

// Where a stinger lands: the song that will be playing and the beat of that song.
struct Landing {
  std::string song;
  double beat = 0;
};

// The song and beat a stinger starting on `beat` of `current` lands in: past the point where the next song
// takes over (when the player knows it), the next song's beat from its entry.
Landing landing(std::string_view current, double beat, const std::optional<music::player::NextEntry>& next);

// The chord sounding where a stinger lands; nothing when that song has no chord track.
const music::track::Chord* landing_chord(const music::track::SongProgram& program, const Landing& at);

// Semitones that take a phrase written on A to `root` (semitones above A), the nearer way: -6 to +5.
float transposition_to(int root);

// The phrase for `kind` over `chord`; without a chord, the older rule with `key` (the key in force where
// it lands, in semitones: 0, 3, -2 or -4).
music::player::StingerAsk choose_stinger(StingerKind kind, const music::track::Chord* chord, float key);

}  // namespace audio
