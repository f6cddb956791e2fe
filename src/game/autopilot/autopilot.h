// The autopilot: a bot flies the ship through the game's own key handling, as a player's keys would. It
// confirms START RUN on the title and, while a run is played, holds the keys the bot wants down, sending
// only the changes. Used by lumarel-sim and by the real game's --autoplay.
//
//   game::autopilot::Autopilot pilot(game::autopilot::BotKind::Hold);
//   pilot.steer(game);   // before each game step
//
// Main thread only.
#pragma once

#include <vector>

#include "game/autopilot/bots.h"
#include "game/game.h"
#include "input/key_code.h"

namespace game::autopilot {

class Autopilot {
 public:
  explicit Autopilot(BotKind bot) : bot_(bot) {}

  // The keys for the next step: Enter on the title (the cursor goes to START RUN), the bot's keys in play.
  // The game stops offering a name entry at the end of a run.
  void steer(Game& game);

 private:
  void set(Game& game, input::KeyCode key, bool down);

  BotKind bot_;
  std::vector<char> held_ = std::vector<char>(input::kKeyCodeCount, 0);
};

}  // namespace game::autopilot
