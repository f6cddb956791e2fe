/*
 * Feeds a bot's choices to the game as key events, keeping a record of which keys are down so that
 * only changes are sent.
 */
#include "game/autopilot/autopilot.h"

namespace game::autopilot {

void Autopilot::steer(Game& game) {
  // A bot's run is not the player's: it ends without asking for a name.
  game.name_entry_offered = false;
  if (game.mode == menu::Screen::Title) {
    game.menu_cursor = 0;
    game.handle_key(input::KeyCode::Enter, true);
    // The release follows at once, so Enter is not still down when play begins.
    game.handle_key(input::KeyCode::Enter, false);
  } else if (game.mode == menu::Screen::Playing) {
    const BotInput in = decide(bot_, game);
    set(game, input::KeyCode::Space, in.fire);
    set(game, input::KeyCode::ArrowLeft, in.dx < 0);
    set(game, input::KeyCode::ArrowRight, in.dx > 0);
    set(game, input::KeyCode::ArrowUp, in.dy < 0);
    set(game, input::KeyCode::ArrowDown, in.dy > 0);
  }
}

void Autopilot::set(Game& game, input::KeyCode key, bool down) {
  const auto i = static_cast<std::size_t>(key);
  // `held_` starts all zero, so an unwanted key sends nothing.
  if ((held_[i] != 0) == down) return;
  held_[i] = down;
  game.handle_key(key, down);
}

}  // namespace game::autopilot
