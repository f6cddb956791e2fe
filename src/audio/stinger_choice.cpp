/*
 * Turns a stinger request into a bank motif, a sound and a transposition. The path runs from the
 * beat asked for, through the song that will be playing then, to the chord sounding there and the
 * phrase that fits it. A missing chord is passed on as null, and the choice then rests on the key
 * alone.
 */
#include "audio/stinger_choice.h"

#include <cmath>

namespace audio {

using music::player::StingerAsk;
using music::track::Chord;
using music::track::ChordThird;

Landing landing(std::string_view current, double beat, const std::optional<music::player::NextEntry>& next) {
  // The takeover beat itself already belongs to the next song. With from_beat 64 and entry_beat 8,
  // beat 66 lands on beat 8 + (66 - 64) = 10 of that song.
  if (next && beat >= next->from_beat)
    return Landing{std::string(next->song), static_cast<double>(next->entry_beat) + (beat - next->from_beat)};
  return Landing{std::string(current), beat};
}

const Chord* landing_chord(const music::track::SongProgram& program, const Landing& at) {
  const music::track::ChordTrack* track = program.resolve_chords(at.song);
  return track ? track->at(at.beat) : nullptr;
}

float transposition_to(int root) {
  // C++ `%` keeps the sign of a negative operand, so 12 is added before the second modulo: -3
  // becomes 9, which comes back as -3. Root 5 stays 5, while 6 becomes -6.
  const int r = ((root % 12) + 12) % 12;
  return static_cast<float>(r > 5 ? r - 12 : r);
}

namespace {

// The arpeggio of `base` ("milestone", "bossdown") for a chord's third.
std::string arpeggio(std::string_view base, ChordThird third) {
  switch (third) {
    case ChordThird::Major:
      return std::string(base);
    case ChordThird::Minor:
      return std::string(base) + "_minor";
    case ChordThird::None:
      return std::string(base) + "_open";
  }
  return std::string(base);
}

// The kill motif written in the key: "kill" (0), "kill_c" (3), "kill_g" (-2), "kill_f" (-4).
const char* kill_in_key(float key) {
  // Rounding lets a float key be compared exactly; a key with no motif of its own falls back to
  // "kill".
  const long k = std::lround(key);
  return k == 3 ? "kill_c" : k == -2 ? "kill_g" : k == -4 ? "kill_f" : "kill";
}

}  // namespace

StingerAsk choose_stinger(StingerKind kind, const Chord* chord, float key) {
  switch (kind) {
    // The key counts only without a chord: a chord transposes the one "kill" motif, while a key
    // picks a motif already written in it and leaves the transposition at 0.
    case StingerKind::Kill:
      // "kill" is written on A; the other kill motifs are the same figure on F, C and G.
      if (chord) return StingerAsk{"kill", kKillSound, transposition_to(chord->root)};
      return StingerAsk{kill_in_key(key), kKillSound, 0};
    case StingerKind::Hit:
      return StingerAsk{"hit", kHitSound, 0};
    case StingerKind::Milestone:
      if (chord)
        return StingerAsk{arpeggio("milestone", chord->third), kArpeggioSound, transposition_to(chord->root)};
      return StingerAsk{"milestone", kArpeggioSound, 0};
    case StingerKind::Alarm:
      return StingerAsk{"alarm", kHitSound, 0};
    case StingerKind::BossDown:
      if (chord)
        return StingerAsk{arpeggio("bossdown", chord->third), kArpeggioSound, transposition_to(chord->root)};
      return StingerAsk{"bossdown", kArpeggioSound, 0};
  }
  return StingerAsk{"hit", kHitSound, 0};
}

}  // namespace audio
