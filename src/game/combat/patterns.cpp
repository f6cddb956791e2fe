// Enemy bullet patterns, set pieces, and the enemy bullets' steering and motion.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/random.h"

namespace game::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTurnRate = 3.5f;  // radians per second a homing bullet may turn

// y grows downward, so a positive angle points below `from`.
float aim_at(Vec2 ship, Vec2 from) {
  return std::atan2(ship.y - from.y, ship.x - from.x);
}

}  // namespace

void bullet_ring(World& world, Vec2 pos, int count, float angle, float speed) {
  for (int j = 0; j < count; ++j) {
    // Dividing by `count` rather than `count` − 1 keeps the last bullet one step short of the
    // first.
    const float a = angle + 2 * kPi * static_cast<float>(j) / static_cast<float>(count);
    world.enemy_bullets.push_back(EnemyBullet{pos, polar(a, speed), 0, false});
  }
}

void enemy_homer(World& world, Vec2 ship, Vec2 pos) {
  world.enemy_bullets.push_back(EnemyBullet{pos, polar(aim_at(ship, pos), 190), 1.0f, false});
}

void aimed_fan(World& world, Vec2 ship, Vec2 pos, float spread, float speed) {
  const float aim = aim_at(ship, pos);
  for (const float a : {aim - spread, aim, aim + spread}) {
    world.enemy_bullets.push_back(EnemyBullet{pos, polar(a, speed), 0, false});
  }
}

void surge(World& world, std::uint32_t& rng) {
  for (int i = 0; i < 2; ++i) spawn_at_random_x(world, rng, Kind::Diver);
}

void curtain(World& world, std::uint32_t& rng) {
  const float offset = (random_unit(rng) - 0.5f) * 80;
  for (int k = 0; k < 8; ++k) {
    // With the offset at 0 the eight columns run from −393.75 to 393.75, 112.5 apart; the offset
    // shifts the whole row, so the gaps keep their width.
    const float x = offset + (-393.75f + 112.5f * static_cast<float>(k));
    world.enemy_bullets.push_back(EnemyBullet{{x, -403}, {0, 170}, 0, false});
  }
}

void minion(World& world, const Boss& boss) {
  spawn_enemy(world, Kind::Drifter, boss.pos + Vec2{0, 44});
}

void eight_way_ring(World& world, const Boss& boss) {
  // Eight equal arms look the same after a turn of π/4, so the pattern repeats each time the phase
  // grows by about 0.46.
  const float a = 1.7f * boss.phase;
  for (int k = 0; k < 8; ++k) {
    const float angle = a + static_cast<float>(k) * kPi / 4;
    world.enemy_bullets.push_back(EnemyBullet{boss.pos, polar(angle, 170), 0, false});
  }
}

void move_enemy_bullets(Game& game, float dts) {
  game.frame_grazes.clear();
  for (EnemyBullet& b : game.world.enemy_bullets) {
    if (b.homing > 0) {
      // Homing bullets turn toward the ship at a bounded rate and keep their speed.
      b.homing -= dts;
      const float speed = b.vel.length();
      const float current = std::atan2(b.vel.y, b.vel.x);
      const float wanted = aim_at(game.ship.pos, b.pos);
      // Wraps the difference into −π to π so the bullet takes the shorter way round. From 3.0 to
      // −3.0 the plain difference is −6.0; the steps here give −2.86, then 3.42, then 0.28.
      float diff = std::fmod(wanted - current + kPi, 2 * kPi);
      if (diff < 0) diff += 2 * kPi;
      diff -= kPi;
      // At a step of 0.02 s the turn is limited to 0.07 radians.
      const float turn = std::clamp(diff, -kTurnRate * dts, kTurnRate * dts);
      b.vel = polar(current + turn, speed);
    }
    b.pos += b.vel * dts;
    if (!b.grazed && distance_squared(b.pos, game.ship.pos) < 50.0f * 50.0f) {
      b.grazed = true;
      game.frame_grazes.push_back(b.pos);
    }
  }
  std::erase_if(game.world.enemy_bullets,
                [](const EnemyBullet& b) { return !(std::abs(b.pos.x) <= 520 && std::abs(b.pos.y) <= 400); });
  // `frame_grazes` holds copied positions, not references into the bullet list, so it stays valid
  // after the removal above.
  register_grazes(game, game.frame_grazes);
}

}  // namespace game::combat
