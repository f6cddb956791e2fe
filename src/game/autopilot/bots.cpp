#include "game/autopilot/bots.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace game::autopilot {

namespace {

using game::Vec2;

constexpr float kShipSpeed = 420;   // design units per second, unfocused
constexpr float kLookStep = 0.08f;  // seconds between look-ahead samples
constexpr int kLookSamples = 4;
constexpr float kBulletRadius = 11;

// Smallest gap between the ship and every threat over a short look-ahead while moving in (dx, dy): the
// distance to a bullet or enemy minus the radius at which it would hit.
float clearance(const game::Game& g, int dx, int dy) {
  float worst = std::numeric_limits<float>::max();
  for (int s = 1; s <= kLookSamples; ++s) {
    const float t = kLookStep * static_cast<float>(s);
    Vec2 ship = g.ship.pos + Vec2{static_cast<float>(dx), static_cast<float>(dy)} * (kShipSpeed * t);
    ship.x = std::clamp(ship.x, -468.0f, 468.0f);
    ship.y = std::clamp(ship.y, -348.0f, 348.0f);
    for (const game::EnemyBullet& b : g.world.enemy_bullets) {
      worst = std::min(worst, ((b.pos + b.vel * t) - ship).length() - kBulletRadius);
    }
    for (const game::Enemy& e : g.world.enemies) {
      const Vec2 at = e.vel == Vec2{} ? e.pos + Vec2{0, 200 * t} : e.pos + e.vel * t;
      worst = std::min(worst, (at - ship).length() - game::kind_info(e.kind).ship_radius);
    }
    if (g.boss.state == game::BossState::Fighting) worst = std::min(worst, (g.boss.pos - ship).length() - 56);
  }
  return worst;
}

// Distance from the ship after moving in (dx, dy) for one look step to the nearest bullet not yet grazed.
float graze_gap(const game::Game& g, int dx, int dy) {
  const Vec2 ship =
      g.ship.pos + Vec2{static_cast<float>(dx), static_cast<float>(dy)} * (kShipSpeed * kLookStep);
  float best = std::numeric_limits<float>::max();
  for (const game::EnemyBullet& b : g.world.enemy_bullets) {
    if (!b.grazed) best = std::min(best, ((b.pos + b.vel * kLookStep) - ship).length());
  }
  return best;
}

// Picks the move of the nine with the best score; ties keep the earlier candidate, so choices are stable.
template <class Score>
BotInput best_move(Score score) {
  BotInput best;
  float best_score = -std::numeric_limits<float>::max();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const float s = score(dx, dy);
      if (s > best_score) {
        best_score = s;
        best.dx = dx;
        best.dy = dy;
      }
    }
  }
  return best;
}

float home_pull(const game::Game& g, int dx, int dy, Vec2 home) {
  const Vec2 next =
      g.ship.pos + Vec2{static_cast<float>(dx), static_cast<float>(dy)} * (kShipSpeed * kLookStep);
  return -0.01f * (next - home).length();
}

}  // namespace

std::optional<BotKind> parse_bot(std::string_view name) {
  if (name == "idle") return BotKind::Idle;
  if (name == "fire") return BotKind::Fire;
  if (name == "hold") return BotKind::Hold;
  if (name == "graze") return BotKind::Graze;
  return std::nullopt;
}

BotInput decide(BotKind bot, const game::Game& g) {
  switch (bot) {
    case BotKind::Idle:
      return {};
    case BotKind::Fire: {
      BotInput in;
      in.fire = true;
      const game::Enemy* nearest = nullptr;
      float nearest_d = std::numeric_limits<float>::max();
      for (const game::Enemy& e : g.world.enemies) {
        const float d = game::distance_squared(e.pos, g.ship.pos);
        if (d < nearest_d) nearest_d = d, nearest = &e;
      }
      float target_x = g.boss.state == game::BossState::Fighting ? g.boss.pos.x : 0.0f;
      if (nearest != nullptr) target_x = nearest->pos.x;
      if (target_x > g.ship.pos.x + 6) in.dx = 1;
      if (target_x < g.ship.pos.x - 6) in.dx = -1;
      return in;
    }
    case BotKind::Hold:
      return best_move([&](int dx, int dy) {
        return std::min(clearance(g, dx, dy), 80.0f) + home_pull(g, dx, dy, {0, 240});
      });
    case BotKind::Graze:
      return best_move([&](int dx, int dy) {
        const float safe = clearance(g, dx, dy);
        if (safe < 6) return safe - 1000;  // touching is never worth it
        const float gap = graze_gap(g, dx, dy);
        const float near = gap < 400 ? -std::abs(gap - 35) : -400.0f;
        return near + std::min(safe, 20.0f) + home_pull(g, dx, dy, {0, 200});
      });
  }
  return {};
}

}  // namespace game::autopilot
