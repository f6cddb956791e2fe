// GameWindow: the one window of the game with its OpenGL context and canvas.
//
// The window is "Lumarel", 960 x 720 pixels, resizable, with an OpenGL 3.3 core context asked for a 24-bit
// depth buffer, a stencil buffer and no multisampling: the canvas anti-aliases by itself and draws
// straight into the window (canvas/gl_canvas.h), and a multisampled window would only cost pixels. The
// canvas's origin is kept at the centre of the window, where the playfield's design space is centred.
//
// Creation prints the message of the step that failed and gives no window:
//   "Failed to create window: {}"    the window itself
//   "Failed to create device: {}"    the OpenGL context
//   "Failed to create surface: {}"   making the context current on the window
//   "Failed to find adapter: {}"     the context is older than OpenGL 3.3 core
//   "Failed to create canvas: {}"    the canvas on the context
//
// Owns the window, the context and the canvas; releasing it destroys all three (canvas first). Move-only.
// Main thread only; needs SDL's video subsystem.
#pragma once

#include <SDL2/SDL.h>

#include <memory>
#include <optional>
#include <utility>

#include "canvas/gl_canvas.h"

namespace app {

inline constexpr int kInitialWidth = 960;
inline constexpr int kInitialHeight = 720;
inline constexpr const char* kTitle = "Lumarel";

class GameWindow {
 public:
  // Creates window, context and canvas, loads the HUD font, centres the canvas origin. On failure prints
  // the step's message and returns none.
  static std::optional<GameWindow> create();

  GameWindow(GameWindow&& other) noexcept;
  GameWindow& operator=(GameWindow&& other) noexcept;
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;
  ~GameWindow();

  Uint32 id() const { return SDL_GetWindowID(window_); }
  SDL_Window* sdl_window() const { return window_; }
  canvas::GlCanvas& canvas() { return *canvas_; }
  // Whether the window's framebuffer is multisampled.
  bool multisampled() const { return multisampled_; }

  // Client-area size in pixels, each at least 1.
  int width() const { return width_; }
  int height() const { return height_; }
  // Stores the new size (0 counts as 1) and moves the canvas origin to the new centre.
  void resize(int width, int height);
  // The size of the window's drawable as the window system has it now, in pixels. SDL's own figure (its
  // resize events, SDL_GL_GetDrawableSize) is the size it asked for: on X without a window manager a
  // fullscreen request is never granted, yet SDL reports the display's size. On X the server is asked.
  std::pair<int, int> drawable_size() const;

  bool fullscreen() const;
  // Borderless fullscreen on the window's current display, or back to windowed. False when refused.
  bool set_fullscreen(bool on);

  // Vertical sync, when the window's display runs at `rate` Hz (give or take 1) and the driver takes a swap
  // interval: true when it is now on; otherwise it is off, and false.
  bool vsync_at(int rate);
  void set_vsync(bool on);

  // Starts a frame on the canvas at the window size.
  void begin_frame();
  // Draws the canvas's frame into the window and shows it. A frame that fails costs that frame only.
  void present();
  // Draws the canvas's frame and waits for the driver to finish it, without showing it: the next frame
  // draws over it.
  void draw_unseen();

 private:
  GameWindow(SDL_Window* window, SDL_GLContext context, std::unique_ptr<canvas::GlCanvas> canvas,
             bool multisampled);
  void release();

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<canvas::GlCanvas> canvas_;
  bool multisampled_ = false;
  int width_ = kInitialWidth;
  int height_ = kInitialHeight;
};

}  // namespace app
