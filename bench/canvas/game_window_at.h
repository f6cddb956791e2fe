// The game's window at width x height for measuring: GameWindow::create opens it at the game's initial
// size, then it is resized the way a player resizes it (the shell passes the drawable size on), without
// vertical sync (which would measure the display's rate instead). SDL's video subsystem must be on.
#pragma once

#include <optional>

#include "app/game_window.h"

namespace bench {

// None when no window or no HUD font could be had.
std::optional<app::GameWindow> game_window_at(int width, int height);

}  // namespace bench
