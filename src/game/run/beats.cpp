// The music as a script: on each new whole beat, volleys, spawns by section and boss attacks; every frame,
// the cues that the songs place between the last frame's beat and this one.
#include <cmath>
#include <limits>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/run/run.h"
#include "section/section.h"

namespace game::run {

namespace {

// floor(beat) as a signed integer; NaN gives 0 and values beyond the range saturate.
std::int64_t whole_beat(float beat) {
  if (std::isnan(beat)) return 0;
  const double f = std::floor(static_cast<double>(beat));
  constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  if (f <= lo) return std::numeric_limits<std::int64_t>::min();
  if (f >= hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

// Remainder of b / m in 0 to m − 1, also for negative beats.
std::int64_t mod(std::int64_t b, std::int64_t m) {
  return ((b % m) + m) % m;
}

void spawn_by_section(Game& game, std::int64_t b, const std::optional<std::string>& subtitle) {
  switch (section::traits(section::parse(subtitle)).spawns) {
    case section::Spawns::Any:
      combat::spawn_at_random_x(game, combat::roll_kind(game));
      return;
    case section::Spawns::Drifters:
      if (mod(b, 4) == 0) combat::spawn_at_random_x(game, Kind::Drifter);
      return;
    case section::Spawns::Soft:
      if (mod(b, 2) == 0)
        combat::spawn_at_random_x(game, game.random_unit() < 0.6f ? Kind::Drifter : Kind::Weaver);
      return;
    case section::Spawns::None:
      return;
    case section::Spawns::Song:
      break;
  }
  // A song whose cues still lie ahead carries its own spawns.
  for (const audio::Cue& cue : game.current_cues()) {
    if (cue.beat > static_cast<float>(b)) return;
  }
  if (mod(b, 4) == 0) {
    combat::spawn_wave(game);
  } else if (mod(b, 2) == 0) {
    combat::spawn_at_random_x(game, combat::roll_kind(game));
  } else if (game.progress() >= 0.35f) {
    combat::spawn_at_random_x(game, combat::roll_kind(game));
  }
}

void boss_attack(Game& game, std::int64_t b) {
  const float f =
      static_cast<float>(game.boss.hp) / static_cast<float>(std::max<std::uint16_t>(game.boss.hp_max, 1));
  const float a = 1.7f * game.boss.phase;
  if (f > 2.0f / 3.0f) {
    if (mod(b, 4) == 0) combat::eight_way_ring(game);
  } else if (f > 1.0f / 3.0f) {
    if (mod(b, 2) == 0) combat::bullet_ring(game, game.boss.pos, 10, a, 180);
    if (mod(b, 4) == 1) combat::enemy_homer(game, game.boss.pos);
  } else {
    if (mod(b, 2) == 0) {
      combat::bullet_ring(game, game.boss.pos, 12, a, 190);
    } else {
      combat::aimed_fan(game, game.boss.pos, 0.3f, 230);
    }
  }
}

}  // namespace

void beat_step(Game& game) {
  const std::int64_t b = whole_beat(game.current_beat());
  if (b == game.run.last_beat) return;
  const std::int64_t previous = game.run.last_beat;
  game.run.last_beat = b;
  if (b < previous) return;  // the song jumped back: nothing replays until it passes this beat again

  combat::enemy_volleys(game, b);

  const std::optional<std::string> subtitle = game.subtitle();
  if (game.boss.state == BossState::None) {
    spawn_by_section(game, b, subtitle);
    return;
  }
  const bool boss_music = !subtitle || section::parse(subtitle) == section::Section::Boss;
  if (boss_music && static_cast<float>(b) >= game.run.taunt_until && game.boss.state == BossState::Fighting) {
    boss_attack(game, b);
  }
}

void follow_cues(Game& game) {
  const float c = game.current_beat();
  if (c < game.run.cue_beat) game.run.cue_beat = c - 0.05f;  // the song jumped back: its cues apply again
  const float from = game.run.cue_beat;
  game.run.cue_beat = c;
  for (const audio::Cue& cue : game.current_cues()) {
    if (!(cue.beat > from && cue.beat <= c)) continue;
    const std::string_view name = cue.name;
    // The chord the cue starts: kill stingers are keyed to it.
    if (auto key = audio::cue_key(cue)) game.run.key_offset = *key;
    if (name == "surge") {
      combat::surge(game);
    } else if (name == "curtain") {
      combat::curtain(game);
    } else if (name == "boss") {
      if (cue.beat >= game.run.taunt_until && game.boss.state == BossState::Fighting) combat::minion(game);
    } else if (name.starts_with("wave")) {
      combat::spawn_wave(game);
    }
  }
}

}  // namespace game::run
