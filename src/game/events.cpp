// The frame's events as sounds: one table from what happened to what the director plays.
#include "game/events.h"

namespace game {

// Translates event kinds into one-shot sounds or stingers and asks the director for them in list
// order. The mapping is a pure function of the kind, and the player looks it up for each event it
// does not skip. Nothing is remembered between calls, so a run of Destroyed events collapses into
// one pop only when it arrives in a single span.
EventSound sound_of(EventKind kind) {
  using audio::StingerKind;
  switch (kind) {
    case EventKind::SpreadShot:
      return {OneShot::Shot, std::nullopt};
    case EventKind::ChargeLevel:
    case EventKind::Struck:
      return {OneShot::Tick, std::nullopt};
    case EventKind::Grazes:
      return {OneShot::Graze, std::nullopt};
    case EventKind::Destroyed:
      return {OneShot::Pop, std::nullopt};
    case EventKind::ChargedShot:
    case EventKind::GrazeReward:
    case EventKind::LanesOpened:
    case EventKind::Milestone:
      return {std::nullopt, StingerKind::Milestone};
    case EventKind::BossArrives:
      return {std::nullopt, StingerKind::Alarm};
    case EventKind::BossDown:
      return {std::nullopt, StingerKind::BossDown};
    case EventKind::Kill:
      return {std::nullopt, StingerKind::Kill};
    case EventKind::ShipHit:
      return {std::nullopt, StingerKind::Hit};
  }
  // Every enumerator returns above; a value outside the enum asks for nothing.
  return {};
}

void play_events(std::span<const Event> events, audio::Audio& audio) {
  // Just the direct neighbour is compared: Destroyed, Destroyed, Struck, Destroyed pops twice.
  for (std::size_t i = 0; i < events.size(); ++i) {
    const EventKind kind = events[i].kind;
    // The shots of one frame that destroy several enemies pop once.
    if (kind == EventKind::Destroyed && i > 0 && events[i - 1].kind == EventKind::Destroyed) continue;
    const EventSound sound = sound_of(kind);
    if (sound.one_shot) {
      switch (*sound.one_shot) {
        case OneShot::Shot:
          audio.shot();
          break;
        case OneShot::Tick:
          audio.tick();
          break;
        case OneShot::Pop:
          audio.pop();
          break;
        case OneShot::Graze:
          audio.graze();
          break;
      }
    }
    if (sound.stinger) audio.stinger(*sound.stinger);
  }
}

}  // namespace game
