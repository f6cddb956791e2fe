// Particles and rings: bursts, ageing, and the large rings that clear enemy bullets.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/random.h"
#include "game/run/run.h"

namespace game::combat {

void burst(World& world, std::uint32_t& rng, Vec2 pos, canvas::Color colour) {
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int i = 0; i < 10; ++i) {
    const float angle = 2 * kPi * static_cast<float>(i) / 10;
    const float speed = 90 + 180 * random_unit(rng);
    world.particles.push_back(Particle{colour, pos, polar(angle, speed), 0.45f});
  }
}

void add_ring(World& world, Vec2 pos, RingKind kind, float age, float life) {
  world.rings.push_back(Ring{pos, age, life, kind});
}

void update_particles(World& world, float dts) {
  for (Particle& p : world.particles) {
    p.pos += p.vel * dts;
    p.life -= dts;
  }
  std::erase_if(world.particles, [](const Particle& p) { return p.life <= 0; });
}

void update_rings(Game& game, float dts, bool clear_bullets) {
  bool any_large = false;
  for (Ring& r : game.world.rings) {
    r.age += dts;
    any_large = any_large || (r.kind == RingKind::Large && r.age >= 0);
  }
  // Without a started large ring no bullet can match, so the scan is skipped.
  if (clear_bullets && any_large) {
    std::uint32_t cleared = 0;
    std::erase_if(game.world.enemy_bullets, [&](const EnemyBullet& b) {
      for (const Ring& r : game.world.rings) {
        if (r.kind != RingKind::Large || !(r.age >= 0)) continue;
        // The radius grows from 20 at age 0 to 450 at the end of life: at age 0.4 of 0.8 it is 20
        // + 430 × 0.5 = 235.
        const float radius = 20 + 430 * std::max(r.age / r.life, 0.0f);
        if (distance_squared(b.pos, r.pos) < radius * radius) {
          game.world.particles.push_back(Particle{{0.863f, 0.922f, 1.0f, 1.0f}, b.pos, {0, -32}, 0.225f});
          ++cleared;
          // Returning at the first ring that covers the bullet scores it once, even where two
          // rings overlap.
          return true;
        }
      }
      return false;
    });
    if (cleared > 0) run::award(game, 2 * cleared);
  }
  // Spent rings go last, so a ring reaching its end in this step still clears bullets once more.
  // The negated test also drops a ring whose age is not a number.
  std::erase_if(game.world.rings, [](const Ring& r) { return !(r.age < r.life); });
}

}  // namespace game::combat
