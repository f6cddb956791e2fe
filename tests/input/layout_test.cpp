// The rebindable layout: its defaults are the game's bindings, rebinding swaps within a screen's group,
// and the names and labels the settings file and the screens use.
#include "input/layout.h"

#include <gtest/gtest.h>

#include "input/controls.h"

namespace input {
namespace {

using enum KeyCode;

// Takes the default layout, changes it in place with rebind_key or rebind_button, and checks both
// the returned Rebound and the keys or buttons each control ends up with. bindings_of turns a
// layout into the action bindings that Controls reads, which ties a rebound key to actual stick
// movement. The last test covers the conversions between controls, buttons and their text.
TEST(Layout, TheDefaultsAreTheGamesBindings) {
  EXPECT_EQ(bindings_of(default_layout()), game_bindings());
}

TEST(Layout, RebindingSwapsWithinAGroupAndSharesAcrossGroups) {
  struct Case {
    const char* what;
    Control control;
    KeyCode key;
    std::optional<Control> conflict;
    std::vector<KeyCode> now;  // the rebound control's keys
    Control other;             // a control to look at afterwards
    std::vector<KeyCode> other_now;
  };
  // A taken key is a swap: its former owner loses it and gets the rebound control's old keys at
  // the end of its list. FIRE starts with Space and J, so taking K from FOCUS leaves FOCUS with
  // both Shifts, Space and J. CONFIRM also holds Space and J by default, which is no conflict
  // because it belongs to another group.
  const Case cases[] = {
      {"a free key",
       Control::Fire,
       KeyZ,
       std::nullopt,
       {KeyZ},
       Control::Confirm,
       {Enter, NumpadEnter, Space, KeyJ}},
      {"a key of another play control",
       Control::Fire,
       KeyK,
       Control::Focus,
       {KeyK},
       Control::Focus,
       {ShiftLeft, ShiftRight, Space, KeyJ}},
      {"an arrow: MOVE UP keeps W",
       Control::Fire,
       ArrowUp,
       Control::MoveUp,
       {ArrowUp},
       Control::MoveUp,
       {KeyW, Space, KeyJ}},
      {"a menu key is free in play",
       Control::Fire,
       Enter,
       std::nullopt,
       {Enter},
       Control::Confirm,
       {Enter, NumpadEnter, Space, KeyJ}},
      {"PAUSE is in both groups",
       Control::Confirm,
       KeyP,
       Control::Pause,
       {KeyP},
       Control::Pause,
       {Escape, Enter, NumpadEnter, Space, KeyJ}},
  };
  for (const Case& c : cases) {
    // A fresh layout per case, so no swap carries over into the next.
    Layout l = default_layout();
    const Rebound r = rebind_key(l, c.control, c.key);
    // A conflict is not a refusal: the rebinding goes through, and conflict names the control that
    // gave up the key.
    EXPECT_FALSE(r.refused) << c.what;
    EXPECT_EQ(r.conflict, c.conflict) << c.what;
    EXPECT_EQ(l[c.control].keys, c.now) << c.what;
    EXPECT_EQ(l[c.other].keys, c.other_now) << c.what;
  }
}

TEST(Layout, ReservedKeysAreRefusedAndButtonsRebindTheSameWay) {
  Layout l = default_layout();
  EXPECT_TRUE(rebind_key(l, Control::Fire, F11).refused);
  EXPECT_TRUE(rebind_key(l, Control::Fire, Minus).refused);
  // One comparison covers both attempts: a refused key leaves the whole layout as it was, so the
  // button test below still starts from the defaults.
  EXPECT_EQ(l, default_layout());

  const Rebound r = rebind_button(l, Control::Fire, GamepadButton::LeftShoulder);
  EXPECT_EQ(r.conflict, Control::Focus);
  EXPECT_EQ(l[Control::Fire].buttons, std::vector{GamepadButton::LeftShoulder});
  EXPECT_EQ(l[Control::Focus].buttons,
            (std::vector{GamepadButton::LeftTrigger, GamepadButton::South, GamepadButton::RightTrigger}));
}

// A move rebound to one key while the others keep two: the diagonal is still a true diagonal.
TEST(Layout, AReboundMoveKeepsItsDiagonal) {
  Layout l = default_layout();
  rebind_key(l, Control::MoveUp, KeyI);
  // Built after the rebinding, since the bindings are made from the layout passed in.
  const Bindings<Action> b = bindings_of(l);
  Controls controls(Controls::kDefaultDeadzone, nullptr);
  controls.handle_key(KeyI, true);
  controls.handle_key(KeyD, true);
  const Vec2 v = controls.stick(b, Action::Move);
  // Right and up together give (1, -1) scaled to length 1, so each part is 0.7071 in size; up is
  // negative y.
  EXPECT_NEAR(v.x, 0.7071f, 1e-3f);
  EXPECT_NEAR(v.y, -0.7071f, 1e-3f);
  controls.handle_key(KeyD, false);
  const Vec2 up = controls.stick(b, Action::Move);
  // With D released, the single remaining key gives the full length of 1, although MOVE UP now has
  // one key and not two.
  EXPECT_NEAR(up.y, -1.0f, 1e-6f);
  EXPECT_NEAR(up.x, 0.0f, 1e-6f);
}

TEST(Layout, NamesAndLabels) {
  // The cast relies on the enumerators running from 0 without gaps. The round trip also requires
  // distinct names: if two controls shared one, at least one of them would come back as the other.
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const auto c = static_cast<Control>(i);
    EXPECT_EQ(control_from_name(control_name(c)), c);
  }
  for (std::size_t i = 0; i < kGamepadButtonCount; ++i) {
    const auto b = static_cast<GamepadButton>(i);
    EXPECT_EQ(button_from_name(button_name(b)), b);
  }
  // An unknown name gives no control rather than some default.
  EXPECT_EQ(control_from_name("jump"), std::nullopt);
  const std::pair<KeyCode, const char*> keys[] = {
      {KeyW, "W"},
      {Digit7, "7"},
      {Space, "SPACE"},
      {ShiftLeft, "LEFT SHIFT"},
      {ArrowUp, "UP"},
      {Escape, "ESC"},
      {NumpadEnter, "NUMPAD ENTER"},
      {PageDown, "PAGE DOWN"},
      {F11, "F11"},
      {Numpad5, "NUMPAD 5"},
  };
  for (const auto& [key, label] : keys) EXPECT_EQ(key_label(key), label);
  EXPECT_EQ(button_label(GamepadButton::South), "A");
  EXPECT_EQ(button_label(GamepadButton::RightTrigger), "RT");
}

}  // namespace
}  // namespace input
