// Grazes: enemy bodies and bullets passing close to the ship earn points, keep chains alive and, every
// growing number of grazes, a life (or points at five lives).
#include <algorithm>

#include "game/combat/combat.h"
#include "game/game.h"
#include "game/run/run.h"

namespace game::combat {

void register_grazes(Game& game, std::span<const Vec2> grazed) {
  if (grazed.empty()) return;
  game.audio.graze();
  game.graze_flash = 0.2f;
  const float beat = game.current_beat();
  for (const Vec2 pos : grazed) {
    game.risk = std::min(game.risk + 0.3f, 1.0f);
    run::award(game, game.chain > 0 ? 4 * std::min(game.chain, 8u) : 4);
    if (game.chain > 0) game.last_kill_beat = beat;  // a graze keeps a running chain alive

    game.grazes += 1;
    if (game.grazes >= game.graze_goal) {
      game.grazes = 0;
      game.graze_goal += 10;
      if (game.lives > 4) {
        run::award(game, 256);
        run::narrate(game, "The near misses add up. Take the points.");
      } else {
        game.lives += 1;
        run::narrate(game, "The near misses add up. Take a life.");
      }
      game.audio.stinger(audio::StingerKind::Milestone);
      add_ring(game, game.player, RingKind::Large, 0, 0.8f);
    }
    game.particles.push_back(Particle{{1, 1, 1, 1}, pos, {0, -60}, 0.27f});
  }
}

}  // namespace game::combat
