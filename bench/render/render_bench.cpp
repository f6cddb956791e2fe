// The CPU cost of building one frame's paths: the whole game frame, the ground alone, the HUD alone.
// The canvas here only counts what it is given, so the figures are the drawing code's own (path
// building, batching, text calls), without tessellation or GPU upload.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "canvas/canvas.h"
#include "canvas/gl_canvas.h"
#include "game/render/ground_draw.h"
#include "game/render/render.h"
#include "hud/hud.h"
#include "music/system/sound_system.h"

namespace {

// The counters only grow in here; each benchmark clears the ones it reports at the top of its
// iteration, so the figures read after the loop are those of one frame, the last.
class CountingCanvas final : public canvas::Canvas {
 public:
  std::size_t draws = 0;
  std::size_t texts = 0;
  std::size_t verbs = 0;

 private:
  void on_end_frame() override {}
  void on_fill(const canvas::Path& path, const canvas::Paint&) override {
    ++draws, verbs += path.verbs().size();
  }
  void on_stroke(const canvas::Path& path, const canvas::Paint&) override {
    ++draws, verbs += path.verbs().size();
  }
  // Every font gets id 0 and its bytes go unread, so no font is parsed here.
  util::Result<canvas::FontId, canvas::FontError> on_register_font(std::span<const std::uint8_t>) override {
    return canvas::FontId{0};
  }
  void on_fill_text(float, float, std::string_view, const canvas::Paint&, const canvas::TextStyle&) override {
    ++texts;
  }
  // Every text is zero wide, so drawing code that places things by a measured width works with 0.
  float on_measure_text(std::string_view, const canvas::TextStyle&) override { return 0; }
};

game::GameServices silent_services() {
  game::GameServices s;
  s.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
  s.scores = scores::Table{};
  s.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  // The clock runs on reads, not on real time: each call moves it on by 16667 microseconds, about
  // one frame at 60 Hz, so the first two reads give 16667 and 33334. The shared_ptr makes copies
  // of the lambda advance one clock.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  s.clock = [now] { return *now += std::chrono::microseconds(16667); };
  return s;
}

// 60 enemies, 600 enemy bullets, 300 particles, 200 shots, a boss, the HUD with a narration line.
void crowd(game::Game& g) {
  using namespace game;
  g.mode = menu::Screen::Playing;
  g.scripted_music = ScriptedMusic{12.5f, std::string("RUSH"), {}};
  g.run.heat = 0.8f;
  g.clocks.shake = 0.3f;
  g.ground.distance = 5000;
  g.ground.marks = {Mark{}, Mark{-25, 1.35f, 0.8f, 0.55f, 0.6f, 1.0f, game::Decoration::Pentagons}};
  // Integer division makes a grid of 15 columns and 4 rows: enemy 59 is in column 14, row 3, at x
  // = 14 * 60 - 420 = 420 and y = 3 * 70 - 300 = -90.
  for (int i = 0; i < 60; ++i)
    g.world.enemies.push_back(Enemy{
        {float(i % 15) * 60 - 420, float(i / 15) * 70 - 300}, {}, float(i), 0.3f * i, 0, 1, Kind(i % 4)});
  // 40 columns by 15 rows, x from -460 to 437 and y from -340 to 290. 9 and 13 share no factor, so
  // all four mixes of the last two fields occur.
  for (int i = 0; i < 600; ++i)
    g.world.enemy_bullets.push_back(EnemyBullet{
        {float(i % 40) * 23 - 460, float(i / 40) * 45 - 340}, {0, 120}, i % 9 ? 0.0f : 1.0f, i % 13 == 0});
  const canvas::Color colours[4] = {
      {0.902f, 0.235f, 0.275f, 1}, {0.941f, 0.588f, 0.235f, 1}, {0.863f, 0.314f, 1, 1}, {1, 1, 1, 1}};
  for (int i = 0; i < 300; ++i)
    g.world.particles.push_back(Particle{
        colours[i % 4], {float(i % 30) * 30 - 450, float(i / 30) * 60 - 300}, {}, 0.45f * float(i % 7) / 7});
  // The last field is 0 except at every thirteenth shot, where it cycles: shot 0 gets 1, shot 13
  // gets 1 + 13 % 3 = 2, shot 26 gets 3 and shot 39 gets 1 again.
  for (int i = 0; i < 200; ++i)
    g.world.bullets.push_back(Bullet{{float(i % 20) * 10 - 100, 300 - float(i / 20) * 60},
                                     {0, -780},
                                     std::uint8_t(i % 13 ? 0 : 1 + i % 3)});
  g.boss.state = BossState::Fighting;
  g.boss.pos = {0, -200};
  g.boss.hp = 100;
  g.boss.hp_max = 375;
  g.boss.idle = 6;
  g.world.rings.push_back(Ring{{0, 0}, 0.2f, 0.8f, RingKind::Large});
  g.run.line = "Burn through. Nothing here slows for you.";
  g.run.line_age = 3;
  g.run.chain = 5;
  g.run.score = 123456;
}

// The crowd is built once, outside the timing, and no game step runs between frames to thin it
// out.
void BM_CrowdedFrame(benchmark::State& state) {
  game::Game g(silent_services());
  crowd(g);
  CountingCanvas canvas;
  hud::load_font(canvas);
  for (auto _ : state) {
    canvas.draws = canvas.texts = canvas.verbs = 0;
    game::render(g, canvas, game::Vec2{1920, 1080});
    benchmark::DoNotOptimize(canvas.verbs);
  }
  state.counters["draws"] = double(canvas.draws);
  state.counters["texts"] = double(canvas.texts);
  state.counters["path_verbs"] = double(canvas.verbs);
}
BENCHMARK(BM_CrowdedFrame)->Unit(benchmark::kMicrosecond);

void BM_Ground(benchmark::State& state) {
  const std::vector<game::Mark> marks = {
      game::Mark{}, game::Mark{-25, 1.35f, 0.8f, 0.55f, 1.0f, 1.0f, game::Decoration::GriddedSquares}};
  CountingCanvas canvas;
  for (auto _ : state) {
    canvas.draws = canvas.verbs = 0;
    game::draw::draw_ground(canvas, 5000.0f, 0.5f, marks, 1.5f);
    benchmark::DoNotOptimize(canvas.verbs);
  }
  state.counters["draws"] = double(canvas.draws);
  state.counters["path_verbs"] = double(canvas.verbs);
}
BENCHMARK(BM_Ground)->Unit(benchmark::kMicrosecond);

void BM_Hud(benchmark::State& state) {
  CountingCanvas canvas;
  hud::load_font(canvas);
  hud::State st;
  st.score = 123456;
  st.multiplier = 4;
  st.lives = 3;
  st.section = "RUSH";
  st.next_route = "RUSH";
  st.layer_levels = std::vector<float>(12, 0.2f);
  st.narration = hud::Narration{"SO YOU DO HAVE A VOICE.", true};
  st.title_card = hud::TitleCard{"RUSH", "BECAUSE YOU KEPT KILLING", 1};
  for (auto _ : state) {
    // verbs is left to run on across iterations, as this benchmark does not report it.
    canvas.draws = canvas.texts = 0;
    hud::render(canvas, {480, 360}, 1.5f, st);
    benchmark::DoNotOptimize(canvas.texts);
  }
  state.counters["draws"] = double(canvas.draws);
  state.counters["texts"] = double(canvas.texts);
}
BENCHMARK(BM_Hud)->Unit(benchmark::kMicrosecond);

// A hidden window with a current OpenGL 3.3 core context (needs a display, e.g. Xvfb).
class GlContext {
 public:
  GlContext() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // SDL reads these attributes when the window and context are created, so they have to be set
    // first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_) context_ = SDL_GL_CreateContext(window_);
  }
  // The context goes before its window, and both before the video subsystem they live in; the null
  // checks cover a constructor that stopped partway.
  ~GlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return context_ != nullptr; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
};

// The crowded frame drawn for real by the GlCanvas, read back each time so the GPU work is included.
void BM_CrowdedFrameGl(benchmark::State& state) {
  // Declared before the canvas so that it is destroyed after it: locals go in reverse order, and
  // freeing GL objects needs a current context.
  GlContext context;
  if (!context.ok()) {
    state.SkipWithError("no OpenGL 3.3 context (run under a display, e.g. xvfb-run)");
    return;
  }
  auto made = canvas::GlCanvas::create(canvas::GlCanvasOptions{static_cast<int>(state.range(2)), false});
  if (!made) {
    state.SkipWithError(made.error().message().c_str());
    return;
  }
  canvas::GlCanvas& canvas = **made;
  hud::load_font(canvas);
  game::Game g(silent_services());
  crowd(g);
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    canvas.begin_frame(w, h);
    canvas.reset_transform();
    // Moves the origin to the middle of the frame, (480, 360) for 960 x 720, because the crowd's
    // coordinates run either side of zero.
    canvas.translate(w / 2.0f, h / 2.0f);
    game::render(g, canvas, game::Vec2{float(w), float(h)});
    canvas.end_frame();
    benchmark::DoNotOptimize(canvas.read_pixels().rgba.data());
  }
}
// Each Args row fills range(0), range(1) and range(2) in the order of the names. Timing goes by
// the wall clock, as the main thread's CPU time would miss waiting and work done on other threads.
BENCHMARK(BM_CrowdedFrameGl)
    ->ArgNames({"width", "height", "samples"})
    ->Args({960, 720, 4})
    ->Args({960, 720, 1})
    ->Args({1920, 1080, 4})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
