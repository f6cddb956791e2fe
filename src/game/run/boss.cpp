// The boss: arrival after 55 s without one, descent, sway, the idle leave after 20 s without a hit, the
// destruction with its bursts, and the victory once the third boss is finished.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/run/run.h"

namespace game::run {

namespace {

constexpr float kArrival = 55;      // seconds of scaled play without a boss before one arrives
constexpr float kIdleLeave = 20;    // seconds without a hit after which the boss leaves
constexpr float kIdleHint = 10;     // seconds without a hit before the hint
constexpr float kBurstGap = 0.16f;  // seconds between bursts while leaving or dying
constexpr canvas::Color kBossBurst{1.0f, 0.471f, 0.627f, 1.0f};

// A boss without maximum hit points counts as empty, which avoids dividing by zero.
float health_fraction(const Boss& boss) {
  return boss.hp_max == 0 ? 0.0f : static_cast<float>(boss.hp) / static_cast<float>(boss.hp_max);
}

// A boss has left or been finished: the act ends, and after the third the run is won.
void end_act(Game& game) {
  // Back to None with a zero timer, the next call of `boss_timeline` starts the wait for another
  // arrival from the beginning.
  game.boss.state = BossState::None;
  game.boss.timer = 0;
  game.run.act += 1;
  // `act` counts the bosses already finished or spared, so it is 0 while the first is fought and
  // reaches 3 when the third is done.
  if (game.run.act < 3) return;
  game.best = std::max(game.best, game.run.score);
  // `epilogue` counts from these two, so they must be zero before the outcome becomes Victory.
  game.run.ending_timer = 0;
  game.run.ending_line = 0;
  game.run.outcome = Outcome::Victory;
  game.fire_released = false;
  game.world.enemies.clear();
  game.world.enemy_bullets.clear();
  game.world.bullets.clear();
}

void arrive(Game& game) {
  game.boss.pos = {0, -404};
  game.boss.phase = game.boss.flash = game.boss.idle = game.boss.exit = game.boss.burst = 0;
  game.boss.hp = game.boss.hp_max = boss_hit_points(game.run.act);
  game.boss.state = BossState::Fighting;
  game.events.push_back(Event{EventKind::BossArrives, game.boss.pos});
  narrate(game, "Something big is listening.");
}

void fight(Game& game, float dts) {
  // From y = -404 the descent at 120 units a second takes about 1.5 s. The phase stands still
  // meanwhile, so the sway starts at sin(0) = 0 and x does not jump.
  if (game.boss.pos.y < -220) {
    game.boss.pos.y += 120 * dts;  // descends into the playfield
  } else {
    game.boss.phase += dts;
    game.boss.pos.x = 376 * std::sin(0.7f * game.boss.phase);
  }
  game.boss.flash = std::max(game.boss.flash - dts, 0.0f);
  // Runs during the descent as well, so the time spent arriving counts towards the idle limit.
  game.boss.idle += dts;
  game.run.rage = 1 - health_fraction(game.boss);
  if (game.boss.idle >= kIdleLeave) {
    game.boss.state = BossState::Leaving;
    game.boss.exit = 0;
    narrate(game, "Nothing answers it. The Warden lets you pass.");
  } else if (game.boss.idle >= kIdleHint && game.run.seen.insert("BOSS_IGNORED").second) {
    // The key is inserted only once the idle time is reached, and insertion succeeds only while
    // the key is absent, so the hint does not repeat every frame.
    narrate(game, "It is waiting for a shot that never comes.");
  }
}

void leave(Game& game, float dts) {
  game.boss.exit += dts;
  game.boss.flash = std::max(game.boss.flash - dts, 0.0f);
  // k runs from 0 to 1 over the two seconds of the exit. The cubed speed is 65 units a second at
  // half time and 520 at the end, about 260 units of travel in all.
  const float k = game.boss.exit / 2;
  game.boss.pos.y += dts * (-520 * k * k * k);  // rises away, accelerating
  game.boss.phase += dts;
  if (game.boss.exit >= game.boss.burst) game.boss.burst = game.boss.exit + kBurstGap;
  game.run.rage = (1 - health_fraction(game.boss)) * std::max(1 - k, 0.0f);
  if (game.boss.exit >= 2) {
    // Spared bosses and acts rise together here, while a destroyed boss raises only the act;
    // `run_style` compares the two counts.
    game.run.bosses_spared += 1;
    end_act(game);
  }
}

void die(Game& game, float dts) {
  game.boss.exit += dts;
  game.boss.flash = std::max(game.boss.flash - dts, 0.0f);
  game.boss.phase += 3 * dts;
  game.boss.pos += Vec2{40 * std::sin(9 * game.boss.phase), 30} * dts;
  game.run.rage = 1;
  if (game.boss.exit >= game.boss.burst) {
    game.boss.burst = game.boss.exit + kBurstGap;
    // The two rates differ, so successive bursts scatter around the boss inside a 52.8 by 31.68
    // ellipse instead of following a circle.
    const Vec2 at{game.boss.pos.x + 52.8f * std::sin(21 * game.boss.exit),
                  game.boss.pos.y + 31.68f * std::cos(13 * game.boss.exit)};
    combat::burst(game.world, game.rng, at, kBossBurst);
    game.clocks.shake = std::max(game.clocks.shake, 0.25f);
  }
  if (game.boss.exit >= 1.5f) {
    combat::add_ring(game.world, game.boss.pos, RingKind::Large, 0, 0.8f);
    game.clocks.shake = std::max(game.clocks.shake, 1.0f);
    // Must come before `end_act`, which records the best score when the third act ends; points
    // added afterwards would be missing from it.
    award(game, 256);
    end_act(game);
  }
}

}  // namespace

std::uint16_t boss_hit_points(std::uint32_t act) {
  constexpr std::array<std::uint16_t, 3> kHitPoints = {75, 375, 875};
  // The clamp keeps the index inside the table for acts past the third.
  return kHitPoints[std::min<std::uint32_t>(act, 2)];
}

void boss_timeline(Game& game, float dts) {
  if (game.boss.state == BossState::None) {
    game.boss.timer += dts;
    if (game.boss.timer < kArrival) {
      game.run.rage = 0;
      return;
    }
    // Falls through to the switch, so a new boss takes its first `fight` step in the frame it
    // arrives.
    arrive(game);
  }
  switch (game.boss.state) {
    case BossState::Fighting:
      fight(game, dts);
      break;
    case BossState::Leaving:
      leave(game, dts);
      break;
    case BossState::Destroyed:
      die(game, dts);
      break;
    case BossState::None:
      break;
  }
}

void boss_destroyed_check(Game& game) {
  // Only a fighting boss can be destroyed: one that is leaving stays spared, and the state change
  // below makes the effects and the event happen once.
  if (game.boss.state != BossState::Fighting || game.boss.hp > 0) return;
  game.boss.state = BossState::Destroyed;
  game.boss.exit = 0;
  // At zero, the first step of `die` bursts immediately.
  game.boss.burst = 0;
  game.events.push_back(Event{EventKind::BossDown, game.boss.pos});
  for (const float dx : {0.0f, -26.4f, 26.4f})
    combat::burst(game.world, game.rng, game.boss.pos + Vec2{dx, 0}, kBossBurst);
  combat::add_ring(game.world, game.boss.pos, RingKind::Small, -0.12f, 0.5f);
  game.clocks.shake = std::max(game.clocks.shake, 0.6f);
  game.world.enemy_bullets.clear();
  // `act` has not advanced yet; `end_act` raises it when the dying is over.
  switch (game.run.act) {
    case 0:
      growl(game.run, "SO YOU DO HAVE A VOICE.");
      break;
    case 1:
      growl(game.run, "TWICE. THAT IS NOT LUCK ANY MORE.");
      break;
    default:
      growl(game.run, "THEN THE SONG IS YOURS. TAKE IT.");
      break;
  }
}

}  // namespace game::run
