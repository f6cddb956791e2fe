// Enemy kinds, waves, motion, volleys on beats and the ship's collision test.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/random.h"

namespace game {

const KindInfo& kind_info(Kind kind) {
  static constexpr std::array<KindInfo, kKindCount> kKinds = {{
      {1, 1, -374, 14, 26, 59, {0.902f, 0.235f, 0.275f, 1}},  // Drifter
      {1, 1, -372, 12, 24, 57, {0.941f, 0.588f, 0.235f, 1}},  // Weaver
      {2, 2, -371, 11, 23, 56, {0.863f, 0.314f, 1.0f, 1}},    // Diver
      {3, 3, -378, 18, 30, 63, {0.549f, 0.392f, 0.961f, 1}},  // Gunner
  }};
  // Rows stand in the order of `Kind`'s values; the modulo keeps an out-of-range value inside the
  // table.
  return kKinds[static_cast<std::size_t>(kind) % kKinds.size()];
}

}  // namespace game

namespace game::combat {

namespace {

constexpr float kSpawnHalfWidth = 440;  // enemies spawn at x in −440 to 440

float random_x(std::uint32_t& rng) {
  return kSpawnHalfWidth * (2 * random_unit(rng) - 1);
}

}  // namespace

Kind roll_kind(Game& game) {
  const float u = game.random_unit();
  const float p = game.progress();
  float a = 0.25f, b = 0.50f;
  if (game.run.act == 0) {
    a = 0.45f, b = 0.75f;
  } else if (game.run.act == 1) {
    a = 0.30f, b = 0.55f;
  }
  // Divers take 60% of what is left above `b`: in act 0 that is 0.75 + 0.6 × 0.25 = 0.9, leaving
  // 0.9 and up for Gunners.
  const float c = std::fma(0.6f, 1 - b, b);
  if (u < a) return Kind::Drifter;
  if (u < b) return Kind::Weaver;
  if (u < c && (game.run.act >= 1 || p > 0.2f)) return Kind::Diver;
  // A draw whose kind is not yet open ends as a Drifter: in act 0 at progress 0.1, a draw of 0.8
  // fails the Diver test and this one too.
  if (game.run.act >= 2 || p > 0.4f) return Kind::Gunner;
  return Kind::Drifter;
}

void spawn_enemy(World& world, Kind kind, Vec2 pos) {
  world.enemies.push_back(Enemy{pos, {0, 0}, 0, 0.371f * pos.x, pos.x, kind_info(kind).hp, kind, false});
}

void spawn_at_random_x(World& world, std::uint32_t& rng, Kind kind) {
  spawn_enemy(world, kind, {random_x(rng), kind_info(kind).spawn_y});
}

void spawn_wave(Game& game) {
  // At progress 0.6 in act 1 this is 2 + 1 + 1 = 4; the fraction of 4p is dropped.
  std::int64_t budget = static_cast<std::int64_t>(4 * game.progress()) + game.run.act + 1;
  while (budget > 0) {
    Kind kind = roll_kind(game);
    std::int64_t cost = kind_info(kind).cost;
    // The swap to a Drifter costs 1, which a positive budget can pay, so the budget ends at
    // exactly 0.
    if (cost > budget) {
      kind = Kind::Drifter;
      cost = 1;
    }
    budget -= cost;
    spawn_at_random_x(game.world, game.rng, kind);
  }
}

void move_enemies(Game& game, float dts) {
  // 168 units per second at progress 0, 273 at progress 1.
  const float v = std::fma(0.5f, game.progress(), 0.8f) * 210;
  for (Enemy& e : game.world.enemies) {
    e.age += dts;
    switch (e.kind) {
      case Kind::Drifter:
        e.pos.y += v * dts;
        break;
      case Kind::Weaver:
        e.pos.y += 0.8f * v * dts;
        // x is set from the age rather than added to, so the sway stays within 100 of the spawn x
        // at every step size.
        e.pos.x = std::fma(100.0f, std::sin(2.4f * e.age + e.phase), e.home_x);
        break;
      case Kind::Diver:
        if (e.pos.y < -140) {
          e.pos.y += 1.1f * v * dts;
        } else {
          // Below the line a Diver locks onto where the ship is now, once, and keeps that straight line.
          if (e.vel == Vec2{0, 0}) {
            // Zero velocity means not yet locked. The floor of 1 prevents a division by zero when
            // the Diver sits on the ship; in that case the velocity stays zero and the lock is
            // tried again next step.
            const Vec2 to_ship = game.ship.pos - e.pos;
            e.vel = to_ship * (340 / std::max(to_ship.length(), 1.0f));
          }
          e.pos += e.vel * dts;
        }
        break;
      case Kind::Gunner:
        // The height test comes first, so a Gunner still above −170 keeps descending even past 9
        // seconds of age.
        if (e.pos.y < -170) {
          e.pos.y += 0.7f * v * dts;
        } else if (e.age > 9) {
          e.pos.y += 1.5f * v * dts;  // leaves downward
        } else {
          e.pos.x += dts * 30 * std::sin(e.age + e.phase);  // hovers and sways
        }
        break;
    }
  }

  // This buffer is shared with `move_enemy_bullets`, so it is emptied first. Grazes are tested
  // after every enemy has moved.
  game.frame_grazes.clear();
  for (Enemy& e : game.world.enemies) {
    const float r = kind_info(e.kind).graze_radius;
    if (!e.grazed && distance_squared(e.pos, game.ship.pos) < r * r) {
      e.grazed = true;
      game.frame_grazes.push_back(e.pos);
    }
  }
  register_grazes(game, game.frame_grazes);
}

void remove_escaped_enemies(World& world) {
  std::erase_if(world.enemies, [](const Enemy& e) { return !(e.pos.y <= 400 && std::abs(e.pos.x) <= 520); });
}

void enemy_volleys(Game& game, std::int64_t beat) {
  const float p = game.progress();
  const float ceiling = game.ship.pos.y - 60;  // only enemies well above the ship fire
  for (std::size_t i = 0; i < game.world.enemies.size(); ++i) {
    const Enemy e = game.world.enemies[i];
    if (!(e.pos.y < ceiling)) continue;
    switch (e.kind) {
      case Kind::Drifter:
        // Only Drifters and Weavers that pass the height test draw a number, so changing that test
        // shifts the later random values of a run.
        if (game.random_unit() < 0.12f + 0.35f * p) {
          game.world.enemy_bullets.push_back(EnemyBullet{e.pos, {0, 140 + 80 * p}, 0, false});
        }
        break;
      case Kind::Weaver:
        if (game.random_unit() < 0.15f + 0.2f * p) {
          constexpr float kDown = std::numbers::pi_v<float> / 2;
          game.world.enemy_bullets.push_back(EnemyBullet{e.pos, polar(kDown - 0.6f, 150), 0, false});
          game.world.enemy_bullets.push_back(EnemyBullet{e.pos, polar(kDown + 0.6f, 150), 0, false});
        }
        break;
      case Kind::Diver:
        break;
      case Kind::Gunner: {
        if (!(e.pos.y >= -171)) break;
        // The salt spreads Gunners over different beats; each fires every second beat, alternating.
        const auto salt = static_cast<std::int64_t>(16 * std::abs(e.phase));
        const std::int64_t s = beat + salt;
        // The low bits of `s` give a four-beat cycle: fan, rest, homing bullet, rest. With phase
        // 37.1 the salt is 593, so beat 3 gives 596, a fan, and beat 5 gives 598, a homing bullet.
        if ((s & 1) != 0) break;
        if ((s & 2) != 0) {
          const float aim = std::atan2(game.ship.pos.y - e.pos.y, game.ship.pos.x - e.pos.x);
          game.world.enemy_bullets.push_back(EnemyBullet{e.pos, polar(aim, 180), 1.0f, false});
        } else {
          aimed_fan(game.world, game.ship.pos, e.pos, 0.28f, 210);
        }
        break;
      }
    }
  }
}

bool ship_collides(const World& world, const Boss& boss, Vec2 ship) {
  for (const Enemy& e : world.enemies) {
    const float r = kind_info(e.kind).ship_radius;
    if (distance_squared(e.pos, ship) < r * r) return true;
  }
  if (boss.state == BossState::Fighting && distance_squared(boss.pos, ship) < 56.0f * 56.0f) return true;
  for (const EnemyBullet& b : world.enemy_bullets) {
    if (distance_squared(b.pos, ship) < 11.0f * 11.0f) return true;
  }
  return false;
}

}  // namespace game::combat
