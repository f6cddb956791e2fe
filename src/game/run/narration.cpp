// Narration: the line at the bottom of the playfield. A sung boss taunt keeps the line for itself.
#include "game/game.h"
#include "game/run/run.h"

namespace game::run {

void narrate(Game& game, std::string_view text) {
  if (game.current_beat() < game.run.taunt_until && game.subtitle() == "BOSS") return;
  game.run.line.emplace(text);
  game.run.line_age = 0;
  game.run.line_loud = false;
}

void growl(Run& run, std::string_view text) {
  run.line.emplace(text);
  run.line_age = 0;
  run.line_loud = true;
}

}  // namespace game::run
