// A hidden SDL window with a current OpenGL 3.3 core context, for tests that draw and read pixels back.
#pragma once

#include <SDL.h>

#include <string>

namespace canvas::testing {

class GlTestContext {
 public:
  // `window_samples` above 1 asks for a multisampled window (its default framebuffer); `depth_stencil`
  // for a 24-bit depth and an 8-bit stencil buffer in it.
  explicit GlTestContext(int window_samples = 0, bool depth_stencil = false) {
    if (!video_ready()) {
      error_ = std::string("SDL video: ") + SDL_GetError();
      return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, window_samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, window_samples > 1 ? window_samples : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth_stencil ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, depth_stencil ? 8 : 0);
    window_ = SDL_CreateWindow("canvas test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error_ = std::string("window: ") + SDL_GetError();
      return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) error_ = std::string("GL context: ") + SDL_GetError();
  }
  ~GlTestContext() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
  }
  GlTestContext(const GlTestContext&) = delete;
  GlTestContext& operator=(const GlTestContext&) = delete;

  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }
  SDL_Window* window() const { return window_; }

 private:
  // SDL video starts once and stays up for the whole test process: shutting it down unloads the GL
  // driver, whose remaining allocations the leak checker could then neither name nor suppress.
  static bool video_ready() {
    static const bool ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return ready;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string error_;
};

}  // namespace canvas::testing
