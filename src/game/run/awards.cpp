// Awards and section bookings, kill effects with beat-timed chains, lanes and milestones, and the hit.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/run/run.h"
#include "section/section.h"

namespace game::run {

// Traits are looked up twice: the section's own entry names the section it books to, and that
// section's subtitle becomes the key, so several sections can share one booking.
std::string_view section_key(std::optional<std::string_view> subtitle) {
  return section::traits(section::traits(section::parse(subtitle)).books_to).subtitle;
}

// The map entry is created by the first award to a section, so `section_scores` stays empty until
// something is earned, which `run_style` tests for.
void award(Game& game, std::uint32_t points) {
  game.run.score += points;
  const std::optional<std::string> subtitle = game.subtitle();
  const std::string_view key =
      section_key(subtitle ? std::optional<std::string_view>(*subtitle) : std::nullopt);
  auto it = game.run.section_scores.find(key);
  if (it == game.run.section_scores.end()) it = game.run.section_scores.emplace(std::string(key), 0).first;
  it->second += points;
}

std::uint32_t section_score(const Run& run, std::string_view section) {
  const auto it = run.section_scores.find(section);
  return it == run.section_scores.end() ? 0 : it->second;
}

namespace {

constexpr std::string_view kLaneLines[] = {
    "",
    "The gun opens up. Three lanes.",
    "Five lanes. The system is running out of room.",
    "Seven. Nothing narrow left in you.",
};

}  // namespace

void kill_effects(Game& game) {
  // The kills are the Destroyed events of this frame's shots; each one counted appends its own events
  // after them (the list grows while it is read, so it is read by index up to its size now).
  const std::size_t count = game.events.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Copied, not referenced: the push_backs below may move the list's storage.
    const Event kill = game.events[i];
    if (kill.kind != EventKind::Destroyed) continue;
    combat::burst(game.world, game.rng, kill.pos, kill.colour);
    game.clocks.shake = std::max(game.clocks.shake, 0.3f);
    game.run.fury = std::min(game.run.fury + 0.18f, 1.0f);

    const std::uint32_t level_before = combat::lane_level(game.run.kills);
    game.run.kills += 1;
    const std::uint32_t level = combat::lane_level(game.run.kills);
    // Compared around the increment, so only the kill that crosses a threshold announces lanes. A
    // rise cannot land on level 0, hence the empty first line in the table.
    if (level > level_before) {
      game.events.push_back(Event{EventKind::LanesOpened, kill.pos});
      narrate(game, kLaneLines[level]);
    }

    // A kill within two beats of the last one (or after the song jumped back) extends the chain.
    const float beat = game.current_beat();
    std::uint32_t points = 16;
    if (beat < game.clocks.last_kill_beat || beat - game.clocks.last_kill_beat <= 2) {
      game.run.chain += 1;
      // The multiplier stops at 8: the second kill of a chain earns 32, the eighth and later ones
      // 128. After a hit the chain is 0, so a quick next kill still earns 16.
      points = 16 * std::min(game.run.chain, 8u);
    } else {
      game.run.chain = 1;
    }
    game.clocks.last_kill_beat = beat;
    award(game, points);
    game.events.push_back(Event{EventKind::Kill, kill.pos});

    if (game.run.score >= game.run.next_milestone) {
      // Measured from the score reached, not from the old threshold, so one large award passes a
      // single milestone. At score 2064 with one milestone behind, the next is 2064 + 512 + 1024 =
      // 3600. The sum is 64-bit and saturates, because a wrapped threshold would be low enough to
      // fire again at once.
      const std::uint64_t next = std::uint64_t{game.run.score} + 512ull * game.run.milestones + 1024;
      game.run.next_milestone = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(next, std::numeric_limits<std::uint32_t>::max()));
      game.run.milestones += 1;
      game.events.push_back(Event{EventKind::Milestone, kill.pos});
      combat::add_ring(game.world, kill.pos, RingKind::Large, 0, 0.8f);
    }
  }
}

void chain_timeout(Game& game) {
  const float beat = game.current_beat();
  // Mirrors the test in `kill_effects`: exactly two beats still counts, and a beat behind the last
  // kill leaves the chain alive.
  if (beat >= game.clocks.last_kill_beat && beat - game.clocks.last_kill_beat > 2) game.run.chain = 0;
}

void take_hit(Game& game) {
  game.best = std::max(game.best, game.run.score);
  game.run.chain = 0;

  // The gun drops one lane level.
  switch (combat::lane_level(game.run.kills)) {
    // The lane level is derived from the kill count, so lowering it means rewinding that count.
    // Progress within the current level is lost too, and climbing back announces the lanes again.
    case 0:
    case 1:
      game.run.kills = 0;
      break;
    case 2:
      game.run.kills = 30;
      break;
    default:
      game.run.kills = 150;
      break;
  }

  game.ship.invulnerable = game.run.rules.protection;
  game.clocks.shake = std::max(game.clocks.shake, 1.0f);
  combat::add_ring(game.world, game.ship.pos, RingKind::Small, 0, 0.5f);

  for (std::size_t i = 0; i < game.world.enemies.size(); ++i) {
    // These enemies burst without a Destroyed event, so they bring no points, chain or lanes.
    const Enemy e = game.world.enemies[i];
    combat::burst(game.world, game.rng, e.pos, kind_info(e.kind).colour);
  }
  game.world.enemies.clear();
  game.world.enemy_bullets.clear();

  game.run.risk = 0;
  game.run.fury = 0;

  const std::uint32_t lives_before = game.ship.lives;
  // The max keeps the unsigned count from wrapping at 0. With 2 lives the ship plays on with 1;
  // with 1 or 0 the run ends.
  game.ship.lives = std::max(game.ship.lives, 1u) - 1;
  if (lives_before >= 2) {
    game.events.push_back(Event{EventKind::ShipHit, game.ship.pos});
    game.run.speed_curves.start_slow_down();
    if (game.ship.lives == 1) narrate(game, "Last life. Even the system holds still.");
    return;
  }
  game.run.outcome = Outcome::GameOver;
  game.fire_released = false;
  game.run.speed_curves.start_tape_stop();
  start_name_entry(game);
}

}  // namespace game::run
