// The game on real SDL gamepads: virtual game controllers (SDL's virtual joystick API, dummy video driver)
// drive the menus, the ship and the weapon through the game's own bindings.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "../support/virtual_pad.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

using lumarel::testing::VirtualPad;

class GamepadGameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  GamepadGameTest() : dir_(fresh_directory()), game(services()) {}
  ~GamepadGameTest() override { std::filesystem::remove_all(dir_); }

  GameServices services() {
    GameServices s = test_services(dir_ / "scores");
    s.controls.reset();  // the real controls with SDL's gamepad service
    return s;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game.update(kDt);
  }

  std::filesystem::path dir_;
  Game game;
};

TEST_F(GamepadGameTest, APadStartsARunMovesFiresAndPauses) {
  ASSERT_TRUE(game.controls.has_gamepad_service());
  VirtualPad pad;
  frames(1);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);  // South confirms START RUN
  frames(1);
  ASSERT_EQ(game.mode, menu::Screen::Playing);

  frames(1);  // South is still held: in play it fires
  EXPECT_FALSE(game.world.bullets.empty());
  pad.button(SDL_CONTROLLER_BUTTON_A, false);

  const float x = game.ship.pos.x;
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  frames(10);
  EXPECT_GT(game.ship.pos.x, x + 60) << "the left stick moves the ship at full speed";
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);

  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  frames(1);
  EXPECT_EQ(game.mode, menu::Screen::Paused);
}

TEST_F(GamepadGameTest, TheSecondPadTakesOverWhenTheFirstIsUnplugged) {
  VirtualPad first;
  VirtualPad second;
  frames(1);
  game.restart();
  first.unplug();
  frames(1);
  ASSERT_EQ(game.controls.gamepad_count(), 1u);
  second.button(SDL_CONTROLLER_BUTTON_A, true);
  frames(1);
  EXPECT_FALSE(game.world.bullets.empty()) << "the remaining pad sits in slot 0, where the bindings read it";
}

}  // namespace
}  // namespace game::testing
