// The music as a script: on each new whole beat, volleys, spawns by section and boss attacks; every frame,
// the cues that the songs place between the last frame's beat and this one.
#include <cmath>
#include <limits>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/random.h"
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

// One enemy of a drawn kind at a random x (the kind drawn first).
void spawn_drawn_kind(Game& game) {
  const Kind kind = combat::roll_kind(game);
  combat::spawn_at_random_x(game.world, game.rng, kind);
}

void spawn_by_section(Game& game, std::int64_t b, const std::optional<std::string>& subtitle) {
  switch (section::traits(section::parse(subtitle)).spawns) {
    case section::Spawns::Any:
      spawn_drawn_kind(game);
      return;
    case section::Spawns::Drifters:
      if (mod(b, 4) == 0) combat::spawn_at_random_x(game.world, game.rng, Kind::Drifter);
      return;
    case section::Spawns::Soft:
      if (mod(b, 2) == 0) {
        const Kind kind = random_unit(game.rng) < 0.6f ? Kind::Drifter : Kind::Weaver;
        combat::spawn_at_random_x(game.world, game.rng, kind);
      }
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
    spawn_drawn_kind(game);
  } else if (game.progress() >= 0.35f) {
    spawn_drawn_kind(game);
  }
}

void boss_attack(World& world, const Boss& boss, Vec2 ship, std::int64_t b) {
  const float f = static_cast<float>(boss.hp) / static_cast<float>(std::max<std::uint16_t>(boss.hp_max, 1));
  const float a = 1.7f * boss.phase;
  if (f > 2.0f / 3.0f) {
    if (mod(b, 4) == 0) combat::eight_way_ring(world, boss);
  } else if (f > 1.0f / 3.0f) {
    if (mod(b, 2) == 0) combat::bullet_ring(world, boss.pos, 10, a, 180);
    if (mod(b, 4) == 1) combat::enemy_homer(world, ship, boss.pos);
  } else {
    if (mod(b, 2) == 0) {
      combat::bullet_ring(world, boss.pos, 12, a, 190);
    } else {
      combat::aimed_fan(world, ship, boss.pos, 0.3f, 230);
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
    boss_attack(game.world, game.boss, game.ship.pos, b);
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
      combat::surge(game.world, game.rng);
    } else if (name == "curtain") {
      combat::curtain(game.world, game.rng);
    } else if (name == "boss") {
      if (cue.beat >= game.run.taunt_until && game.boss.state == BossState::Fighting)
        combat::minion(game.world, game.boss);
    } else if (name.starts_with("wave")) {
      combat::spawn_wave(game);
    }
  }
}

}  // namespace game::run
