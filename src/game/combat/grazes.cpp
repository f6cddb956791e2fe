// Grazes: enemy bodies and bullets passing close to the ship earn points, keep chains alive and, every
// growing number of grazes, a life (or points at five lives).
#include <algorithm>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/run/run.h"

namespace game::combat {

void register_grazes(Game& game, std::span<const Vec2> grazed) {
  if (grazed.empty()) return;
  game.events.push_back(Event{EventKind::Grazes, grazed.front()});
  game.run.graze_flash = 0.2f;
  const float beat = game.current_beat();
  for (const Vec2 pos : grazed) {
    game.run.risk = std::min(game.run.risk + 0.3f, 1.0f);
    run::award(game, game.run.chain > 0 ? 4 * std::min(game.run.chain, 8u) : 4);
    if (game.run.chain > 0) game.clocks.last_kill_beat = beat;  // a graze keeps a running chain alive

    game.run.grazes += 1;
    if (game.run.grazes >= game.run.graze_goal) {
      game.run.grazes = 0;
      game.run.graze_goal += 10;
      if (game.ship.lives > 4) {
        run::award(game, 256);
        run::narrate(game, "The near misses add up. Take the points.");
      } else {
        game.ship.lives += 1;
        run::narrate(game, "The near misses add up. Take a life.");
      }
      game.events.push_back(Event{EventKind::GrazeReward, game.ship.pos});
      add_ring(game.world, game.ship.pos, RingKind::Large, 0, 0.8f);
    }
    game.world.particles.push_back(Particle{{1, 1, 1, 1}, pos, {0, -60}, 0.27f});
  }
}

}  // namespace game::combat
