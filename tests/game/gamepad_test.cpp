// The game on real SDL gamepads: virtual game controllers (SDL's virtual joystick API, dummy video driver)
// drive the menus, the ship and the weapon through the game's own bindings.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "../support/virtual_pad.h"
#include "game/render/render.h"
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

// On the CONTROLS screen a pad rebinds with a button press; once a pad was used, the prompts name its
// buttons, and a key press brings back the keyboard's.
TEST_F(GamepadGameTest, APadRebindsAControlAndThePromptsNameItsButtons) {
  VirtualPad pad;
  frames(1);
  game.mode = menu::Screen::Controls;
  game.menu_cursor = static_cast<std::size_t>(input::Control::Fire);
  pad.button(SDL_CONTROLLER_BUTTON_A, true);  // South confirms: FIRE waits for a button
  frames(1);
  pad.button(SDL_CONTROLLER_BUTTON_A, false);
  frames(1);
  ASSERT_EQ(game.capturing, input::Control::Fire);
  pad.button(SDL_CONTROLLER_BUTTON_X, true);  // West
  frames(1);
  pad.button(SDL_CONTROLLER_BUTTON_X, false);
  frames(1);
  EXPECT_FALSE(game.capturing);
  EXPECT_EQ(game.layout[input::Control::Fire].buttons, std::vector{input::GamepadButton::West});
  EXPECT_EQ(game.settings.buttons.at("fire"), std::vector<std::string>{"West"});

  menu::View view = draw::menu_view(game);
  EXPECT_EQ(menu::footer(menu::Screen::Settings, view), "D-PAD TO SELECT   A TO CONFIRM   START TO GO BACK");
  EXPECT_EQ(view.buttons[static_cast<std::size_t>(input::Control::Fire)], "X");
  EXPECT_NE(view.controls.at(0).find("FIRE: X"), std::string::npos) << view.controls.at(0);

  game.handle_key(input::KeyCode::ArrowDown, true);
  frames(1);
  view = draw::menu_view(game);
  EXPECT_EQ(menu::footer(menu::Screen::Settings, view),
            "ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK");
  EXPECT_NE(
      view.controls.at(0).find("MOVE: W A S D / ARROWS      FIRE: SPACE / J      FOCUS (SLOW): SHIFT / K"),
      std::string::npos)
      << view.controls.at(0);

  game.restart();  // in play the new button fires
  pad.button(SDL_CONTROLLER_BUTTON_X, true);
  frames(1);
  EXPECT_FALSE(game.world.bullets.empty());
}

}  // namespace
}  // namespace game::testing
