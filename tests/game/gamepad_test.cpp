// The game on real SDL gamepads: virtual game controllers (SDL's virtual joystick API, dummy video driver)
// drive the menus, the ship and the weapon through the game's own bindings.
#include <SDL2/SDL.h>

#include <cstdlib>

#include "game_fixture.h"

namespace game::testing {
namespace {

class VirtualPad {
 public:
  VirtualPad() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  ~VirtualPad() { unplug(); }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
  void unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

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
  EXPECT_FALSE(game.bullets.empty());
  pad.button(SDL_CONTROLLER_BUTTON_A, false);

  const float x = game.player.x;
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  frames(10);
  EXPECT_GT(game.player.x, x + 60) << "the left stick moves the ship at full speed";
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
  EXPECT_FALSE(game.bullets.empty()) << "the remaining pad sits in slot 0, where the bindings read it";
}

}  // namespace
}  // namespace game::testing
