/*
 * Opens the game's window, sets its size and only then reads the drawable size, whose pixels can
 * differ from width x height.
 */
#include "game_window_at.h"

#include "hud/font.h"

namespace bench {

std::optional<app::GameWindow> game_window_at(int width, int height) {
  auto window = app::GameWindow::create();
  if (!window || !hud::font()) return std::nullopt;
  SDL_SetWindowSize(window->sdl_window(), width, height);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window->sdl_window(), &dw, &dh);
  window->resize(dw, dh);
  SDL_GL_SetSwapInterval(0);
  return window;
}

}  // namespace bench
