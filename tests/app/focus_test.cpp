// Real X key and focus events into the shell's window: Fire held, then the window loses focus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/shell.h"
#include "input/action.h"
#include "music/system/sound_system.h"
#include "x_keyboard.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class FocusTest : public ::testing::Test {
 protected:
  // SDL's video stays up for the whole process: quitting it unloads the GL driver, which leaves Xlib's
  // hooks for other display connections dangling.
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "needs an X server with the XTEST extension";
    game::GameServices services;
    services.scores = scores::Table();
    services.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
    services.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
    game.emplace(std::move(services));
    shell.emplace(*game);
    shell->open_window();
    ASSERT_NE(shell->window(), nullptr);
    xwindow = testing::x_window_of(shell->window()->sdl_window());
    ASSERT_NE(xwindow, 0u) << "the window must be an X11 window";
  }
  void TearDown() override {
    shell.reset();
    game.reset();
  }

  // Routes SDL's events until `done` holds or a second has passed. The game is not stepped, so the title
  // menu does not act on the keys.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + 1s;
    SDL_Event e;
    while (Clock::now() < deadline) {
      while (SDL_PollEvent(&e)) shell->dispatch(e);
      if (done()) return true;
      SDL_Delay(5);
    }
    return done();
  }
  void pump_for(std::chrono::milliseconds d) {
    const auto end = Clock::now() + d;
    pump_until([&] { return Clock::now() >= end; });
  }

  testing::XKeyboard x;
  std::optional<game::Game> game;
  std::optional<Shell> shell;
  testing::XWindow xwindow = 0;
};

TEST_F(FocusTest, LosingFocusWhileFireIsHeldReleasesFire) {
  x.focus(xwindow);
  pump_for(120ms);  // past the key guard
  x.key(testing::Key::Space, true);
  ASSERT_TRUE(pump_until([&] { return game->held(input::Action::Fire); })) << "Space never reached the game";

  x.focus(x.make_other_window());
  EXPECT_TRUE(pump_until([&] { return !game->held(input::Action::Fire); }))
      << "Fire must read released once focus is gone, without a release event";
  x.key(testing::Key::Space, false);  // lands in the other window
  pump_for(30ms);
  EXPECT_FALSE(game->held(input::Action::Fire));
}

TEST_F(FocusTest, LosingFocusDuringARunOpensThePauseMenu) {
  x.focus(xwindow);
  pump_for(120ms);
  game->restart();  // START RUN
  ASSERT_EQ(game->mode, menu::Screen::Playing);
  x.focus(x.make_other_window());
  EXPECT_TRUE(pump_until([&] { return game->mode == menu::Screen::Paused; }))
      << "a run must pause when the window loses the focus";
}

TEST_F(FocusTest, TheKeyThatBringsFocusIsNotSeen) {
  x.focus(xwindow);
  x.key(testing::Key::Space, true);  // within a few milliseconds of the focus change
  pump_for(150ms);
  EXPECT_FALSE(game->held(input::Action::Fire));
  x.key(testing::Key::Space, false);
  pump_for(20ms);
  x.key(testing::Key::Space, true);
  EXPECT_TRUE(pump_until([&] { return game->held(input::Action::Fire); }));
  x.key(testing::Key::Space, false);
}

}  // namespace
}  // namespace app
