// Game events: what the rules of one frame step did that the music answers, in the order they did it.
//
// The combat and run rules never call the audio director. They append an `Event` to the frame's list
// (`Game::events`); the frame step turns the list into sounds in one place (`play_events`), after the
// rules, so the list order is the order in which the sounds are asked for. Asking at the end of the rules
// changes nothing the director does with them: it queues them for the audio thread, reads nothing of the
// game but the input of its last update, and the beat it schedules them by moves with the output alone
// (not at all within a step on the offline output; on a device, by the microseconds the rest of the rules
// take). The one ask that cannot wait is the boss's taunt, whose length holds the narration at once: the
// frame step sings it where the section changes, after the sounds asked before it (game.cpp).
//
// Units: positions in design units with the origin at the playfield centre, x right, y down.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "audio/audio.h"
#include "canvas/canvas.h"
#include "game/vec2.h"

namespace game {

enum class EventKind : std::uint8_t {
  SpreadShot,   // the ship fired a spread of shots
  ChargeLevel,  // the charge reached a new level
  ChargedShot,  // the ship fired a charged shot
  Grazes,       // one graze test found something (enemy bodies, or enemy bullets): one event for all it found
  GrazeReward,  // the grazes reached their goal: a life, or points at five lives
  BossArrives,  // the boss appeared above the playfield
  Destroyed,    // a shot destroyed an enemy at `pos`, bursting in `colour`; the kill effects count it later
  Struck,       // the frame's shots hit the boss or an enemy and destroyed nothing
  BossDown,     // the boss's hit points ran out
  LanesOpened,  // a kill opened more shot lanes
  Kill,         // a kill counted (points, chain) at `pos`
  Milestone,    // the score passed a milestone with the kill at `pos`
  ShipHit,      // the ship was hit and has lives left
};

struct Event {
  EventKind kind;
  Vec2 pos;              // where it happened, for those that say so
  canvas::Color colour;  // Destroyed: the enemy kind's colour

  constexpr explicit Event(EventKind k, Vec2 at = {}, canvas::Color c = {}) : kind(k), pos(at), colour(c) {}
  bool operator==(const Event&) const = default;
};

// The one-shot sounds of the director.
enum class OneShot : std::uint8_t { Shot, Tick, Pop, Graze };

// What an event asks the director for: a one-shot sound, a stinger, or nothing. A run of Destroyed events
// (one frame's shots) pops once: the director is asked for the pop by the first of them only.
struct EventSound {
  std::optional<OneShot> one_shot;
  std::optional<audio::StingerKind> stinger;
};
EventSound sound_of(EventKind kind);

// Asks the director for the sounds of `events`, in order (the table of `sound_of`). Game thread only, as the
// director is; it queues sounds and never waits.
void play_events(std::span<const Event> events, audio::Audio& audio);

}  // namespace game
