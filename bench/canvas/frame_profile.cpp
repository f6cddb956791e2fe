// canvas_frame_profile: the crowded frame exactly as BM_CrowdedFrameGame draws it (the game's window,
// canvas, swap and glFinish), one frame per call of `profiled_frame`, for counting its instructions under
// callgrind, which a shared machine's wall time cannot show:
//
//   LP_NUM_THREADS=0 xvfb-run -a -s "-screen 0 1920x1080x24" valgrind --tool=callgrind
//     --collect-atstart=no --toggle-collect='*profiled_frame*' bin/canvas_frame_profile 960 720 [--frames N]
//     [--split]
//
// writes one profile per frame (callgrind.out.PID.1, .2, ...; asked for by a client request when built
// with valgrind's header), each with its total on the "summary:" line and the frame on the "desc:" line.
// LP_NUM_THREADS=0 keeps Mesa's software renderer on the drawing thread, so the count does not depend on
// how its threads are scheduled.
//   --frames N  N frames (default 3) of the full scene.
//   --geometry  no GL: lists the draw calls of the frame with their triangle counts by pass.
//   --shot FILE also saves the last measured frame as a PNG.
//   --scale P   draws the playfield into a layer at P percent (as RENDER SCALE does), the HUD at full size.
//   --split     a first frame of the full scene, then one frame for each piece of the scene with that
//               piece left out: a fill, a stroke, or a run of text lines. The pieces are listed on
//               stdout in order; a piece's cost is the full frame's count less the frame's without it.
// Every measured frame draws the same animation step.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "app/game_window.h"
#include "canvas/canvas.h"
#include "canvas/font/embedded_font.h"
#include "canvas/tessellating_canvas.h"
#include "crowded_frame.h"
#include "game_window_at.h"
#include "hud/font.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DUMP_PROFILE(label) CALLGRIND_DUMP_STATS_AT(label)
#else
#define DUMP_PROFILE(label) ((void)(label))
#endif

namespace {

constexpr int kStep = 10;  // the animation step every measured frame draws
float g_scale = 1.0f;      // --scale

const char* paint_name(canvas::PaintKind k) {
  return k == canvas::PaintKind::Solid ? "solid" : k == canvas::PaintKind::Linear ? "linear" : "radial";
}

// Passes every operation on to `target` but the pieces numbered `drop`. A piece is a fill, a stroke, or
// a run of consecutive text lines.
class DroppingCanvas final : public canvas::Canvas {
 public:
  DroppingCanvas(canvas::Canvas& target, int drop) : target_(target), drop_(drop) {}
  std::vector<std::string> pieces;

 private:
  void on_end_frame() override {}
  // The target scales its own transform at begin_layer; this one's, already scaled, is then passed on.
  void on_begin_layer(float scale) override {
    target_.begin_layer(scale);
    on_transform_changed();
  }
  void on_end_layer() override {
    target_.end_layer();
    on_transform_changed();
  }
  void on_transform_changed() override {
    const canvas::Transform& t = transform();
    target_.reset_transform();
    target_.translate(t.offset_x, t.offset_y);
    target_.scale(t.scale_x, t.scale_y);
  }
  static int contours(const canvas::Path& path) {
    int n = 0;
    for (canvas::Verb v : path.verbs()) n += v == canvas::Verb::MoveTo || v == canvas::Verb::Ellipse ? 1 : 0;
    return n;
  }
  void piece(const canvas::Path& path, const canvas::Paint& paint, bool fill) {
    text_run_ = false;
    char label[160];
    std::snprintf(label, sizeof label, "%s %s a=%.0f width=%.1f contours=%d", fill ? "fill" : "stroke",
                  paint_name(paint.kind), paint.inner.a * 255.0f, fill ? 0.0f : paint.line_width,
                  contours(path));
    pieces.emplace_back(label);
  }
  bool kept() const { return static_cast<int>(pieces.size()) - 1 != drop_; }
  void on_fill(const canvas::Path& path, const canvas::Paint& paint) override {
    piece(path, paint, true);
    if (kept()) target_.fill(path, paint);
  }
  void on_stroke(const canvas::Path& path, const canvas::Paint& paint) override {
    piece(path, paint, false);
    if (kept()) target_.stroke(path, paint);
  }
  util::Result<canvas::FontId, canvas::FontError> on_register_font(std::span<const std::uint8_t> b) override {
    return target_.register_font(b);
  }
  void on_fill_text(float x, float y, std::string_view text, const canvas::Paint& paint,
                    const canvas::TextStyle& style) override {
    if (!text_run_) pieces.emplace_back("text");
    text_run_ = true;
    if (kept()) target_.fill_text(x, y, text, paint, style);
  }
  float on_measure_text(std::string_view text, const canvas::TextStyle& style) override {
    return target_.measure_text(text, style);
  }

  canvas::Canvas& target_;
  int drop_;
  bool text_run_ = false;
};

// One whole frame, leaving out piece `drop` (-1: none). Kept out of line: callgrind collects in it.
[[gnu::noinline]] std::vector<std::string> profiled_frame(app::GameWindow& window, canvas::FontId font, int w,
                                                          int h, int drop) {
  DroppingCanvas dropping(window.canvas(), drop);
  dropping.begin_frame(w, h);
  window.begin_frame();
  bench::draw_crowded_frame(dropping, font, w, h, kStep, g_scale);
  window.present();
  glFinish();
  return std::move(dropping.pieces);
}

void measure(app::GameWindow& window, canvas::FontId font, int w, int h, int drop) {
  profiled_frame(window, font, w, h, drop);
  const std::string label = drop < 0 ? "whole frame" : "without piece " + std::to_string(drop);
  DUMP_PROFILE(label.c_str());
}

const char* texels_name(canvas::Texels t) {
  switch (t) {
    case canvas::Texels::None:
      return "";
    case canvas::Texels::Shapes:
      return " shapes";
    case canvas::Texels::Capsules:
      return " capsules";
    case canvas::Texels::Bands:
      return " bands";
    case canvas::Texels::Glyphs:
      return " glyphs";
  }
  return "";
}

// One call's strategy and its triangles (and sprites) by pass; adds the triangles drawn to `total`.
struct StrategyPrinter {
  std::size_t& total;
  void operator()(const canvas::Direct& d) const {
    std::printf(" direct triangles=%u sprites=%u", d.pieces.triangles.count / 3, d.pieces.sprites.count);
    total += d.pieces.triangles.count;
  }
  void operator()(const canvas::PixelRects& r) const {
    std::printf(" rects%s triangles=%u", r.opaque ? " opaque" : "", r.rects.count / 3);
    total += r.rects.count;
  }
  void operator()(const canvas::Claimed& c) const {
    std::printf(" claimed alone=%u whole=%u partial=%u sprites=%u/%u/%u", c.alone.triangles.count / 3,
                c.whole.triangles.count / 3, c.partial.triangles.count / 3, c.alone.sprites.count,
                c.whole.sprites.count, c.partial.sprites.count);
    total += c.alone.triangles.count + c.whole.triangles.count + c.partial.triangles.count;
  }
  void operator()(const canvas::Stencilled& s) const {
    std::printf(" stencilled winding=%u fringe=%u cover=%u", s.winding.count / 3, s.fringe.count / 3,
                s.cover.count / 3);
    total += s.winding.count + s.fringe.count + s.cover.count;
  }
};

// The frame's draw calls as the tessellator makes them, with their triangles by pass.
void print_geometry(int w, int h) {
  canvas::TessellatingCanvas c;
  auto font = c.register_font(canvas::font::inter_bold());
  if (!font) return;
  c.begin_frame(w, h);
  bench::draw_crowded_frame(c, *font, w, h, kStep);
  c.end_frame();
  const canvas::FrameGeometry& g = c.geometry();
  std::size_t total = 0;
  for (std::size_t i = 0; i < g.calls.size(); ++i) {
    const canvas::DrawCall& d = g.calls[i];
    const char* kind = d.kind == canvas::DrawKind::Fill     ? "fill"
                       : d.kind == canvas::DrawKind::Stroke ? "stroke"
                                                            : "text";
    std::printf("%3zu %-6s %-6s a=%3.0f%s", i, kind, paint_name(d.paint.kind), d.paint.inner[3] * 255.0f,
                texels_name(d.texels));
    std::visit(StrategyPrinter{total}, d.strategy);
    std::printf("\n");
  }
  std::printf("calls %zu triangles drawn %zu\n", g.calls.size(), total / 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT [--frames N] [--scale P] [--split]\n", argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  int frames = 3;
  bool split = false;
  const char* shot = nullptr;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--split") == 0) split = true;
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      g_scale = static_cast<float>(std::atoi(argv[++i])) / 100.0f;
    if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) shot = argv[++i];
  }
  for (int i = 3; i < argc; ++i)
    if (std::strcmp(argv[i], "--geometry") == 0) {
      print_geometry(w, h);
      return 0;
    }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "no display (run under xvfb-run)\n");
    return 1;
  }
  {
    auto window = bench::game_window_at(w, h);
    if (!window) {
      std::fprintf(stderr, "no game window\n");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return 1;
    }
    const int dw = window->width(), dh = window->height();
    const canvas::FontId font = *hud::font();
    // Warm-up, not collected: the driver's shader variants and the glyph atlas.
    std::vector<std::string> pieces;
    for (int i = 0; i < 5; ++i) {
      DroppingCanvas all(window->canvas(), -1);
      all.begin_frame(dw, dh);
      window->begin_frame();
      bench::draw_crowded_frame(all, font, dw, dh, kStep, g_scale);
      window->present();
      glFinish();
      pieces = std::move(all.pieces);
    }
    if (split) {
      measure(*window, font, dw, dh, -1);
      for (std::size_t k = 0; k < pieces.size(); ++k) {
        measure(*window, font, dw, dh, static_cast<int>(k));
        std::printf("%zu %s\n", k, pieces[k].c_str());
      }
    } else {
      for (int i = 0; i < frames; ++i) measure(*window, font, dw, dh, -1);
    }
    std::printf("pieces %zu\n", pieces.size());
    if (shot)
      if (auto r = canvas::write_png(window->canvas().read_pixels(), shot); !r)
        std::fprintf(stderr, "%s\n", r.error().message().c_str());
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return 0;
}
