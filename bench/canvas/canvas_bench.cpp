// The crowded frame drawn three ways:
//   - BM_CrowdedFrameCpu: path building, tessellation and text layout only (TessellatingCanvas), the
//     CPU share of a GlCanvas frame before the upload;
//   - BM_CrowdedFrameGl: the whole frame on the GlCanvas, waited for with glFinish (under Xvfb this is
//     Mesa's software renderer, llvmpipe), at 4 samples per pixel and at 1. Counters: build_ms, the
//     canvas calls up to end_frame (path building, tessellation, text layout); submit_ms, end_frame
//     (the one upload, issuing the draws, and the driver's own work of queueing them); both are CPU
//     time of the drawing thread;
//   - BM_CrowdedFrameGame: the whole frame exactly as the game draws it by default: the game's own window
//     (app::GameWindow, with the window attributes, canvas options and font the game asks for), the canvas
//     calls, end_frame, the buffer swap, and glFinish; real time; the third argument is the RENDER SCALE
//     in percent (the playfield drawn into a scaled layer, the HUD at the window's pixels);
//   For the GL benchmarks the CPU column is the whole process's CPU time, the software renderer's threads
//   included: on a busy machine it shows the work of a frame where the real time shows the wait as well.
//   - BM_CrowdedFrameUpload: the upload of the 960 x 720 frame's vertices alone;
//   - BM_CrowdedFrameCairo: the same canvas calls rasterised by cairo on the CPU.
// Run under xvfb-run for the GL benchmarks; without a display they are skipped.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/game_window.h"
#include "cairo_canvas.h"
#include "canvas/font/embedded_font.h"
#include "canvas/gl_canvas.h"
#include "canvas/tessellating_canvas.h"
#include "crowded_frame.h"
#include "game_window_at.h"
#include "hud/font.h"

namespace {

void BM_CrowdedFrameCpu(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const float pixel_scale = static_cast<float>(state.range(2)) / 100.0f;
  canvas::TessellatingCanvas c;
  auto font = c.register_font(canvas::font::inter_bold());
  if (!font) {
    state.SkipWithError("font");
    return;
  }
  int frame = 0;
  for (auto _ : state) {
    c.begin_frame(w, h);
    bench::draw_crowded_frame(c, *font, w, h, frame++, pixel_scale);
    c.end_frame();
    benchmark::DoNotOptimize(c.geometry().vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(c.geometry().vertices.size());
  state.counters["draw_calls"] = static_cast<double>(c.geometry().calls.size());
}
BENCHMARK(BM_CrowdedFrameCpu)
    ->Args({960, 720, 100})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 75})
    ->Args({1920, 1080, 50})
    ->Unit(benchmark::kMillisecond);

// CPU time of the calling thread only: the software renderer's own threads are not counted, and other
// processes on a loaded machine do not inflate it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct GlWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  GlWindow(int w, int h) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) context = SDL_GL_CreateContext(window);
  }
  ~GlWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

void BM_CrowdedFrameGl(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  GlWindow gl(w, h);
  if (!gl.context) {
    state.SkipWithError("no OpenGL 3.3 context (run under xvfb-run)");
    return;
  }
  auto made = canvas::GlCanvas::create(canvas::GlCanvasOptions{static_cast<int>(state.range(2)), false});
  if (!made) {
    state.SkipWithError(made.error().message().c_str());
    return;
  }
  auto c = std::move(*made);
  auto font = c->register_font(canvas::font::inter_bold());
  int frame = 0;
  // Warm-up: the first frames compile the driver's shader variants and fill the glyph atlas.
  for (; frame < 5; ++frame) {
    c->begin_frame(w, h);
    bench::draw_crowded_frame(*c, *font, w, h, frame);
    c->end_frame();
    glFinish();
  }
  double build_seconds = 0, submit_seconds = 0;
  for (auto _ : state) {
    const double start = thread_seconds();
    c->begin_frame(w, h);
    bench::draw_crowded_frame(*c, *font, w, h, frame++);
    const double built = thread_seconds();
    c->end_frame();
    const double submitted = thread_seconds();
    glFinish();
    build_seconds += built - start;
    submit_seconds += submitted - built;
  }
  // LUMAREL_CANVAS_SHOT=dir saves the last frame of each size, to look at what was measured.
  if (const char* dir = std::getenv("LUMAREL_CANVAS_SHOT")) {
    const std::string path = std::string(dir) + "/crowded_" + std::to_string(w) + "x" + std::to_string(h) +
                             "_" + std::to_string(c->samples()) + ".png";
    if (auto r = canvas::write_png(c->read_pixels(), path); !r)
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["build_ms"] = build_seconds * 1e3 / n;
  state.counters["submit_ms"] = submit_seconds * 1e3 / n;
  state.counters["samples"] = c->samples();
}
BENCHMARK(BM_CrowdedFrameGl)
    ->ArgNames({"width", "height", "samples"})
    ->Args({960, 720, 4})
    ->Args({1920, 1080, 4})
    ->Args({960, 720, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The crowded frame in the game's window at width x height (game_window_at.h).
void crowded_frame_in_window(benchmark::State& state, bench::EndScreen end_screen) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const float pixel_scale = static_cast<float>(state.range(2)) / 100.0f;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  {
    auto window = bench::game_window_at(w, h);
    if (!window) {
      state.SkipWithError("no game window (run under xvfb-run)");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return;
    }
    const int dw = window->width(), dh = window->height();
    const canvas::FontId font = *hud::font();
    int frame = 0;
    for (; frame < 5; ++frame) {  // warm-up: shader variants and the glyph atlas
      window->begin_frame();
      bench::draw_crowded_frame(window->canvas(), font, dw, dh, frame, pixel_scale, end_screen);
      window->present();
      glFinish();
    }
    for (auto _ : state) {
      window->begin_frame();
      bench::draw_crowded_frame(window->canvas(), font, dw, dh, frame++, pixel_scale, end_screen);
      window->present();
      glFinish();
    }
    if (const char* dir = std::getenv("LUMAREL_CANVAS_SHOT")) {
      const std::string path =
          std::string(dir) + (end_screen == bench::EndScreen::None ? "/crowded_game_" : "/end_screen_") +
          std::to_string(dw) + "x" + std::to_string(dh) + "_" + std::to_string(state.range(2)) + ".png";
      if (auto r = canvas::write_png(window->canvas().read_pixels(), path); !r)
        std::fprintf(stderr, "%s\n", r.error().message().c_str());
    }
    state.counters["canvas_samples"] = window->canvas().samples();
    state.counters["into_window"] = window->canvas().draws_into_window() ? 1 : 0;
    state.counters["window_multisampled"] = window->multisampled() ? 1 : 0;
    state.counters["drawable_w"] = dw;
    state.counters["drawable_h"] = dh;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
void BM_CrowdedFrameGame(benchmark::State& state) {
  crowded_frame_in_window(state, bench::EndScreen::None);
}
// The same under the results of an ended run, as the game draws them.
void BM_EndScreenGame(benchmark::State& state) {
  crowded_frame_in_window(state, bench::EndScreen::HudInLayer);
}
BENCHMARK(BM_EndScreenGame)
    ->Args({960, 720, 100})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 50})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CrowdedFrameGame)
    ->Args({960, 720, 100})
    ->Args({960, 720, 75})
    ->Args({960, 720, 50})
    ->Args({1920, 1080, 100})
    ->Args({1920, 1080, 75})
    ->Args({1920, 1080, 50})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The one upload of a crowded frame's vertices, the way GlCanvas does it (orphan, then copy), alone.
void BM_CrowdedFrameUpload(benchmark::State& state) {
  GlWindow gl(64, 64);
  if (!gl.context) {
    state.SkipWithError("no OpenGL 3.3 context (run under xvfb-run)");
    return;
  }
  canvas::TessellatingCanvas c;
  auto font = c.register_font(canvas::font::inter_bold());
  c.begin_frame(960, 720);
  bench::draw_crowded_frame(c, *font, 960, 720, 10);
  c.end_frame();
  const auto& vertices = c.geometry().vertices;
  const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(canvas::Vertex));
  GLuint vbo = 0;
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  double seconds = 0;
  for (auto _ : state) {
    const double start = thread_seconds();
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, vertices.data());
    seconds += thread_seconds() - start;
    glFinish();
  }
  glDeleteBuffers(1, &vbo);
  state.counters["upload_ms"] = seconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CrowdedFrameUpload)->Unit(benchmark::kMillisecond);

void BM_CrowdedFrameCairo(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  bench::CairoCanvas c(w, h);
  auto font = c.register_font(canvas::font::inter_bold());
  int frame = 0;
  for (; frame < 2; ++frame) {  // warm-up: glyph caches
    c.begin_frame(w, h);
    bench::draw_crowded_frame(c, *font, w, h, frame);
    c.end_frame();
  }
  for (auto _ : state) {
    c.begin_frame(w, h);
    bench::draw_crowded_frame(c, *font, w, h, frame++);
    c.end_frame();
  }
}
BENCHMARK(BM_CrowdedFrameCairo)
    ->Args({960, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
