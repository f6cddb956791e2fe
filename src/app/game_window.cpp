/*
 * Opens the game's SDL window with an OpenGL context and a canvas on it, and owns all three until
 * they are released. create() runs the steps in order, each needing the one before, and a failed
 * step prints its message and undoes what was already made. resize() stores the size that
 * begin_frame() hands to the canvas and puts the origin at the centre. A frame runs from
 * begin_frame() to either present(), which shows it, or draw_unseen(), which only finishes it.
 */
#include "app/game_window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "hud/font.h"
#include "util/memory.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace app {
namespace {

// SDL keeps these attributes as global state and reads them when a window and context are created,
// so they must be set before SDL_CreateWindow. The reset first drops whatever an earlier attempt
// asked for.
void set_context_attributes(bool depth_stencil) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_stencil ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depth_stencil ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

// Either both handles are set and failure is empty, or both are null and failure holds the
// message. Callers therefore need to test only the window.
struct Attempt {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::string failure;  // the full message when this attempt failed
};

// The canvas anti-aliases by itself and draws straight into the window, whose depth and stencil buffers
// it uses: a multisampled window would only cost pixels. A window without them still works (the canvas
// then draws offscreen and copies the frame in).
Attempt open_window(bool depth_stencil) {
  set_context_attributes(depth_stencil);
  Attempt a;
  a.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kInitialWidth,
                              kInitialHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (a.window == nullptr) {
    a.failure = std::string("Failed to create window: ") + SDL_GetError();
    return a;
  }
  a.context = SDL_GL_CreateContext(a.window);
  if (a.context == nullptr) {
    a.failure = std::string("Failed to create device: ") + SDL_GetError();
    // A window without a context is of no use here. Clearing the pointer makes this failure look
    // like a failed window to create(), which then tries again.
    SDL_DestroyWindow(a.window);
    a.window = nullptr;
  }
  return a;
}

}  // namespace

std::optional<GameWindow> GameWindow::create() {
  util::keep_freed_memory();
  Attempt a = open_window(true);
  // The second attempt asks for no depth or stencil bits. If it fails too, its message replaces
  // the first one and is the one printed.
  if (a.window == nullptr) a = open_window(false);
  if (a.window == nullptr) {
    std::fprintf(stderr, "%s\n", a.failure.c_str());
    return std::nullopt;
  }
  if (SDL_GL_MakeCurrent(a.window, a.context) != 0) {
    std::fprintf(stderr, "Failed to create surface: %s\n", SDL_GetError());
    SDL_GL_DeleteContext(a.context);
    SDL_DestroyWindow(a.window);
    return std::nullopt;
  }
  // epoxy reads the version from the current context, so this must follow SDL_GL_MakeCurrent. The
  // version is ten times the major number plus the minor: 3.3 gives 33, and 21 is printed as 2.1.
  if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
    const int v = epoxy_gl_version();
    std::fprintf(stderr, "Failed to find adapter: OpenGL 3.3 core is not available (found %d.%d)\n", v / 10,
                 v % 10);
    SDL_GL_DeleteContext(a.context);
    SDL_DestroyWindow(a.window);
    return std::nullopt;
  }
  // No vertical sync until the loop asks for it (vsync_at): the loop has one pacer.
  SDL_GL_SetSwapInterval(0);

  auto canvas = canvas::GlCanvas::create();
  if (!canvas) {
    std::fprintf(stderr, "Failed to create canvas: %s\n", canvas.error().message().c_str());
    SDL_GL_DeleteContext(a.context);
    SDL_DestroyWindow(a.window);
    return std::nullopt;
  }
  // What the driver actually gave, which may differ from the 0 samples asked for.
  int samples = 0;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  // From here the object owns the handles and its destructor frees them. The failure paths above
  // had to do so by hand.
  GameWindow window(a.window, a.context, std::move(*canvas), samples > 1);
  const auto [w, h] = window.drawable_size();
  window.resize(w, h);
  hud::load_font(window.canvas());
  return window;
}

GameWindow::GameWindow(SDL_Window* window, SDL_GLContext context, std::unique_ptr<canvas::GlCanvas> canvas,
                       bool multisampled)
    : window_(window), context_(context), canvas_(std::move(canvas)), multisampled_(multisampled) {}

// The source is left with null handles and no canvas, so its destructor's release() finds nothing
// to destroy.
GameWindow::GameWindow(GameWindow&& other) noexcept
    : window_(std::exchange(other.window_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      canvas_(std::move(other.canvas_)),
      multisampled_(other.multisampled_),
      width_(other.width_),
      height_(other.height_) {}

GameWindow& GameWindow::operator=(GameWindow&& other) noexcept {
  if (this != &other) {
    // Frees this object's own window, context and canvas before their pointers are overwritten.
    release();
    window_ = std::exchange(other.window_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
    canvas_ = std::move(other.canvas_);
    multisampled_ = other.multisampled_;
    width_ = other.width_;
    height_ = other.height_;
  }
  return *this;
}

GameWindow::~GameWindow() {
  release();
}

void GameWindow::release() {
  // The canvas owns GL objects: it goes while its context is still current.
  if (canvas_ && window_ != nullptr && context_ != nullptr) SDL_GL_MakeCurrent(window_, context_);
  // Canvas, then context, then window: each depends on the next. The handles are nulled at the end
  // so that a second call does nothing.
  canvas_.reset();
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  context_ = nullptr;
  window_ = nullptr;
}

void GameWindow::resize(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  // Without the reset, each resize would add its translation to the last one. At 960 x 720 the
  // origin lands at (480, 360).
  canvas_->reset_transform();
  canvas_->translate(static_cast<float>(width_) / 2.0f, static_cast<float>(height_) / 2.0f);
}

std::pair<int, int> GameWindow::drawable_size() const {
  SDL_SysWMinfo info;
  // SDL requires the caller's version in the struct before the call and fails without it.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0)
      return {attributes.width, attributes.height};
  }
  // Reached when the window is not on X11 or the server's query fails: SDL's own figure is used
  // then.
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

bool GameWindow::fullscreen() const {
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test also sees the mode
  // set_fullscreen() uses.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool GameWindow::set_fullscreen(bool on) {
  return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool GameWindow::vsync_at(int rate) {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  // The checks stop at the first failure, so mode is read only once SDL has filled it. A display
  // reported as 59 Hz passes for a rate of 60.
  const bool display_rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
                            std::abs(mode.refresh_rate - rate) <= 1;
  if (display_rate && SDL_GL_SetSwapInterval(1) == 0) return true;
  SDL_GL_SetSwapInterval(0);
  return false;
}

void GameWindow::set_vsync(bool on) {
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void GameWindow::begin_frame() {
  // The canvas issues its GL calls to whichever context is current on this thread.
  SDL_GL_MakeCurrent(window_, context_);
  canvas_->begin_frame(width_, height_);
}

void GameWindow::present() {
  canvas_->end_frame();
  SDL_GL_SwapWindow(window_);
}

void GameWindow::draw_unseen() {
  canvas_->end_frame();
  // With no swap to push the work out, glFinish blocks until the driver has completed it, so time
  // measured around this call includes the drawing.
  glFinish();
}

}  // namespace app
