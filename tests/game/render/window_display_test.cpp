// A whole frame drawn by the real GlCanvas in a 1920 x 1080 window: the playfield at scale 1.5, centred,
// with the window backdrop in the bars at the sides.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "../../support/files.h"
#include "canvas/gl_canvas.h"
#include "game/render/render.h"
#include "hud/font.h"
#include "music/system/sound_system.h"

namespace game {
namespace {

// A hidden window with a current OpenGL 3.3 core context; the canvas draws offscreen at any size.
class GlContext {
 public:
  GlContext() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error_ = SDL_GetError();
      return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window_ = SDL_CreateWindow("render test", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) {
      error_ = SDL_GetError();
      return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) error_ = SDL_GetError();
  }
  ~GlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::string error_;
};

GameServices silent_services(const std::filesystem::path& dir) {
  GameServices s;
  s.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
  s.scores = scores::Table::load_from(dir / "scores");
  s.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  s.clock = [now] { return *now += std::chrono::microseconds(16667); };
  return s;
}

TEST(WindowDisplay, WideWindowCentresThePlayfieldAtScaleOnePointFive) {
  GlContext context;
  ASSERT_TRUE(context.ok()) << context.error();
  auto made = canvas::GlCanvas::create(canvas::GlCanvasOptions{1, false});
  ASSERT_TRUE(made.ok()) << made.error().message();
  canvas::GlCanvas& canvas = **made;
  ASSERT_TRUE(hud::load_font(canvas));

  const auto dir = lumarel::testing::make_temp_dir("lumarel-display");
  ASSERT_FALSE(dir.empty());
  {
    Game game(silent_services(dir));
    game.mode = menu::Screen::Playing;
    game.scripted_music = ScriptedMusic{0.5f, std::string("VERSE"), {}};
    // A bright, bare playfield: heat and tint lift its blue far above the backdrop's; no ground decorations
    // reach into the bars.
    game.run.heat = 1.0f;
    game.ground.tint = {5.0f, 5.0f, 5.0f};
    game.ground.marks.clear();

    constexpr int W = 1920, H = 1080;
    canvas.begin_frame(W, H);
    canvas.reset_transform();
    canvas.translate(W / 2.0f, H / 2.0f);
    render(game, canvas, Vec2{W, H});
    canvas.end_frame();
    const canvas::Image image = canvas.read_pixels();
    ASSERT_EQ(image.width, W);
    ASSERT_EQ(image.height, H);

    // The playfield spans x 240 to 1680 (1440 = 960 x 1.5) and the full height (720 x 1.5 = 1080).
    for (int y : {300, 540, 800}) {
      SCOPED_TRACE("row " + std::to_string(y));
      EXPECT_LT(image.at(120, y).b, 30) << "left bar shows the backdrop";
      EXPECT_LT(image.at(236, y).b, 30);
      EXPECT_GT(image.at(246, y).b, 80) << "the playfield starts at x = 240";
      EXPECT_GT(image.at(1674, y).b, 80) << "the playfield ends at x = 1680";
      EXPECT_LT(image.at(1684, y).b, 30);
      EXPECT_LT(image.at(1800, y).b, 30) << "right bar shows the backdrop";
    }
    // The backdrop is a gradient: its bottom is bluer than its top (before the vignette darkens both).
    EXPECT_GT(image.at(120, 700).b + 0, image.at(120, 380).b + 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game
