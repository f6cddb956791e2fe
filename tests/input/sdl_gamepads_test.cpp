// Real SDL gamepads: virtual game controllers attached through SDL's virtual joystick API, read through the
// controls exactly as the game reads them.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "../support/virtual_pad.h"
#include "input/bindings.h"
#include "input/controls.h"

namespace input {
namespace {

using lumarel::testing::VirtualPad;

// Each test gets its own Controls and bindings. The pads are locals of the test body, so they are
// attached after controls has started SDL and are gone before controls is destroyed.
class SdlGamepadsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // This runs once, before the first fixture and its Controls are constructed, so SDL starts
    // with the dummy driver and needs no display. The 1 overwrites a value already in the
    // environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // No window has focus in a test; let SDL deliver gamepad input anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  }
  // One frame of the game: poll, read, clear.
  template <class F>
  void frame(F&& read) {
    // A change made to a VirtualPad shows up in the read after the next update. The read has to
    // come before end_frame, because pressed and released last for a single frame.
    controls.update();
    read();
    controls.end_frame();
  }

  Controls controls;  // starts the real SDL service
  Bindings<Action> bindings = game_bindings();
};

TEST_F(SdlGamepadsTest, ServiceStartsAndPadsTakeSlotsInOrder) {
  ASSERT_TRUE(controls.has_gamepad_service());
  VirtualPad first, second;
  // An empty frame lets update notice the newly attached pads before anything is asserted about
  // them.
  frame([] {});
  ASSERT_EQ(controls.gamepad_count(), 2u);
  EXPECT_EQ(controls.gamepad_id(0), first.id());
  EXPECT_EQ(controls.gamepad_id(1), second.id());

  second.button(SDL_CONTROLLER_BUTTON_A, true);
  frame([&] { EXPECT_FALSE(controls.button(bindings, Action::Fire).held) << "slot 1 is not bound"; });

  // The button on the second pad stays down throughout. Once that pad moves to slot 0 the bindings
  // reach it, so Fire reads as held without a new press.
  first.unplug();
  frame([&] {
    ASSERT_EQ(controls.gamepad_count(), 1u);
    EXPECT_EQ(controls.gamepad_id(0), second.id());
    EXPECT_TRUE(controls.button(bindings, Action::Fire).held) << "the second pad moved up to slot 0";
  });
}

TEST_F(SdlGamepadsTest, ButtonPressHoldRelease) {
  VirtualPad pad;
  frame([] {});
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  // The three flags are held, pressed and released. A press reads {true, true, false} for one
  // frame, then {true, false, false} while the button stays down.
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Pause), (ButtonState{true, true, false})); });
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Pause), (ButtonState{true, false, false})); });
  pad.button(SDL_CONTROLLER_BUTTON_START, false);
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Pause), (ButtonState{false, false, true})); });
  // Buttons outside the standard layout are ignored.
  pad.button(SDL_CONTROLLER_BUTTON_MISC1, true);
  // Pause is back to the default state too, since its release was reported in the previous frame
  // only.
  frame([&] {
    for (auto a : {Action::Fire, Action::Focus, Action::Pause, Action::Confirm}) {
      EXPECT_EQ(controls.button(bindings, a), ButtonState{});
    }
  });
}

TEST_F(SdlGamepadsTest, TriggersActAsButtons) {
  VirtualPad pad;
  frame([] {});
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.9);
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Fire), (ButtonState{true, true, false})); });
  // With a single threshold at 0.5, say, this value would already count as a release. Two
  // thresholds keep a trigger hovering near the middle from firing repeatedly.
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.45);  // between the thresholds: still down
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Fire), (ButtonState{true, false, false})); });
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0);
  frame([&] { EXPECT_EQ(controls.button(bindings, Action::Fire), (ButtonState{false, false, true})); });
  pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0);
  frame([&] { EXPECT_TRUE(controls.button(bindings, Action::Focus).pressed); });
}

TEST_F(SdlGamepadsTest, LeftStickAndDPadMove) {
  VirtualPad pad;
  frame([] {});
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 3277);  // 10 %: inside the dead zone
  // Compared exactly: inside the dead zone the result is zero, not merely small.
  frame([&] { EXPECT_EQ(controls.stick(bindings, Action::Move), (Vec2{0, 0})); });
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  frame([&] {
    const Vec2 v = controls.stick(bindings, Action::Move);
    EXPECT_NEAR(v.x, 1.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
  });
  // Each input is centred before the next one moves, so every check sees one direction alone.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);  // SDL: pushed down
  frame([&] { EXPECT_NEAR(controls.stick(bindings, Action::Move).y, 1.0f, 1e-4f); });
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  frame([&] {
    // Up is negative and down positive, for the D-pad as for the stick. The same D-pad press also
    // triggers the menu's Up action, because it is bound to both.
    EXPECT_NEAR(controls.stick(bindings, Action::Move).y, -1.0f, 1e-4f);
    EXPECT_TRUE(controls.button(bindings, Action::Up).pressed);
  });
}

}  // namespace
}  // namespace input
