// The ship, its focus and its two kinds of shot, and the shots' hits on the boss and the enemies.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/combat/combat.h"
#include "game/game.h"

namespace game {

// Turns the Fire button into shots, and shots into lost hit points. Time with Fire up gathers as
// charge, which the next press spends on one strong shot; while Fire stays down, fans of level 0
// shots follow at a fixed interval. A shot carries a level, and its damage is looked up on impact:
// 1, 5, 12 or 25 for levels 0 to 3. The play step moves the ship first, then calls fire,
// move_shots and resolve_shots, so hits are tested at this step's positions.
std::uint32_t Bullet::damage() const {
  switch (level) {
    case 0:
      return 1;
    case 1:
      return 5;
    case 2:
      return 12;
    default:
      return 25;
  }
}

}  // namespace game

namespace game::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kShotInterval = 0.12f;  // seconds between spread shots while Fire is held
constexpr float kMuzzle = 12;           // shots leave this far above the ship's centre

}  // namespace

std::uint32_t lane_level(std::uint32_t kills) {
  if (kills < 30) return 0;
  if (kills < 150) return 1;
  if (kills < 350) return 2;
  return 3;
}

// The count is odd at every level, so one lane points straight up: 200 kills give level 2 and 5
// lanes.
std::uint32_t lane_count(std::uint32_t kills) {
  return 2 * lane_level(kills) + 1;
}

std::uint32_t charge_level(float charge) {
  // Each threshold passed adds one: a charge of 2.5 s passes 0.9 and 2.0 and gives level 2.
  return static_cast<std::uint32_t>(charge >= 0.9f) + static_cast<std::uint32_t>(charge >= 2.0f) +
         static_cast<std::uint32_t>(charge >= 3.4f);
}

void update_focus(Ship& ship, bool focused, float dts) {
  const float target = focused ? 1.0f : 0.0f;
  // The cap of 1 keeps a step longer than 1/8 s from overshooting the target.
  ship.focus += std::min(8 * dts, 1.0f) * (target - ship.focus);
}

void move_ship(Ship& ship, Vec2 stick, bool focused, float dts) {
  const float speed = focused ? 176.4f : 420.0f;
  ship.pos += stick * (speed * dts);
  ship.pos.x = std::clamp(ship.pos.x, -468.0f, 468.0f);
  ship.pos.y = std::clamp(ship.pos.y, -348.0f, 348.0f);
}

void fire(Game& game, float dts) {
  // Read before the charge changes: one branch below compares the new level with it, the other
  // clears the charge and still needs it.
  const std::uint32_t level = charge_level(game.ship.charge);
  const Vec2 muzzle{game.ship.pos.x, game.ship.pos.y - kMuzzle};
  if (!game.held(input::Action::Fire)) {
    // Letting go builds the charge; each threshold reached ticks and pulses a small ring.
    game.ship.charge += dts;
    if (charge_level(game.ship.charge) > level) {
      game.events.push_back(Event{EventKind::ChargeLevel, game.ship.pos});
      add_ring(game.world, game.ship.pos, RingKind::Small, 0, 0.5f);
    }
    return;
  }
  game.ship.charge = 0;
  if (level > 0) {
    game.world.bullets.push_back(Bullet{muzzle, {0, -620}, static_cast<std::uint8_t>(level)});
    game.ship.cooldown = kShotInterval;
    game.clocks.shake = std::max(game.clocks.shake, 0.15f * static_cast<float>(level));
    game.events.push_back(Event{EventKind::ChargedShot, muzzle});
    return;
  }
  if (game.ship.cooldown > 0) return;
  const auto n = static_cast<float>(lane_count(game.run.kills) - 1);
  const float step = game.held(input::Action::Focus) ? 0.052f : 0.13f;
  for (std::uint32_t l = 0; l <= static_cast<std::uint32_t>(n); ++l) {
    // With y down, -pi/2 points up. For 3 lanes n is 2, so the lanes lie at -0.13, 0 and 0.13 rad
    // around it.
    const float angle = std::fma(static_cast<float>(l) - n / 2, step, -kPi / 2);
    game.world.bullets.push_back(Bullet{muzzle, polar(angle, 780), 0});
  }
  game.ship.cooldown = kShotInterval;
  game.events.push_back(Event{EventKind::SpreadShot, muzzle});
}

void move_shots(World& world, float dts) {
  for (Bullet& b : world.bullets) b.pos += b.vel * dts;
  std::erase_if(world.bullets,
                [](const Bullet& b) { return !(b.pos.y >= -364 && std::abs(b.pos.x) <= 484); });
}

void resolve_shots(World& world, Boss& boss, std::vector<Event>& events) {
  bool hit = false;
  bool destroyed = false;

  if (boss.state == BossState::Fighting) {
    std::erase_if(world.bullets, [&](const Bullet& b) {
      if (!(distance_squared(b.pos, boss.pos) < 48.0f * 48.0f)) return false;
      const std::uint32_t damage = b.damage();
      boss.hp = static_cast<std::uint16_t>(boss.hp > damage ? boss.hp - damage : 0);
      boss.flash = 0.08f;
      boss.idle = 0;
      hit = true;
      return true;
    });
  }

  // The predicate deals damage as it runs, once per shot, and returns at the first enemy in reach,
  // so a shot spends itself on one target.
  std::erase_if(world.bullets, [&](const Bullet& b) {
    const float shot_radius = b.radius();
    for (Enemy& e : world.enemies) {
      if (e.hp == 0) continue;  // already destroyed by an earlier shot of this frame
      const KindInfo& info = kind_info(e.kind);
      const float reach = info.body_radius + 4 * shot_radius;
      if (!(distance_squared(b.pos, e.pos) < reach * reach)) continue;
      const std::uint32_t damage = b.damage();
      e.hp = static_cast<std::uint8_t>(e.hp > damage ? e.hp - damage : 0);
      if (e.hp > 0) {
        hit = true;
      } else {
        events.push_back(Event{EventKind::Destroyed, e.pos, info.colour});
        destroyed = true;
      }
      return true;
    }
    return false;
  });

  if (!destroyed && hit) events.push_back(Event{EventKind::Struck});
  // Dead enemies stay listed until here because the loop above walks the same list; their events
  // already hold position and colour.
  std::erase_if(world.enemies, [](const Enemy& e) { return e.hp == 0; });
}

}  // namespace game::combat
