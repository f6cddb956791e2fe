// Bots: each frame a bot looks at the game and decides which keys are down. They fly the ship in
// lumarel-sim and in the real game's --autoplay.
#pragma once

#include <optional>
#include <string_view>

#include "game/game.h"

namespace game::autopilot {

enum class BotKind {
  Idle,   // no input
  Fire,   // holds Fire and follows the nearest enemy's x
  Hold,   // moves out of harm's way, never fires
  Graze,  // passes close to enemy bullets without touching them, never fires
};

std::optional<BotKind> parse_bot(std::string_view name);

// The keys a bot wants down this frame.
struct BotInput {
  bool fire = false;
  int dx = 0;  // −1 left, 0, 1 right
  int dy = 0;  // −1 up, 0, 1 down
};

// The bot's choice for the current state of play. Deterministic: the same game gives the same input.
BotInput decide(BotKind bot, const game::Game& game);

}  // namespace game::autopilot
