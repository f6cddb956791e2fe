// Key codes, the SDL scancode mapping and the game's binding table.
#include <gtest/gtest.h>

#include "input/bindings.h"
#include "input/key_code.h"
#include "input/sdl_keys.h"

#include <SDL2/SDL_keyboard.h>

namespace input {
namespace {

// Together the two lookups must be inverses over the whole enum, which also forces every name to
// be distinct: if two codes shared one, key_from_name could return only one of them and the other
// would fail. The cast relies on the codes running from 0 to kKeyCodeCount - 1 without gaps.
TEST(KeyCode, NamesRoundTripForEveryCode) {
  for (std::size_t i = 0; i < kKeyCodeCount; ++i) {
    const auto code = static_cast<KeyCode>(i);
    const std::string_view name = key_name(code);
    // An assert, so the test stops at the first nameless code instead of looking up an empty name.
    ASSERT_FALSE(name.empty()) << "code " << i;
    EXPECT_EQ(key_from_name(name), code) << name;
  }
  // An all-lowercase spelling gives nullopt rather than the nearest key.
  EXPECT_EQ(key_from_name("keyw"), std::nullopt);
  EXPECT_EQ(key_name(KeyCode::NumpadEnter), "NumpadEnter");
}

TEST(SdlKeys, ScancodesMapToPhysicalPositions) {
  // SDL numbers the digit row 1 to 9 and then 0, and keeps F13 to F24 in a separate block from F1
  // to F12. The rows for 0, 1, F11 and F24 therefore catch a mapping that adds one offset across
  // such a break.
  const struct {
    SDL_Scancode scancode;
    // nullopt marks a scancode that has no KeyCode, as in the last two rows.
    std::optional<KeyCode> code;
  } cases[] = {
      {SDL_SCANCODE_W, KeyCode::KeyW},
      {SDL_SCANCODE_Z, KeyCode::KeyZ},
      {SDL_SCANCODE_1, KeyCode::Digit1},
      {SDL_SCANCODE_0, KeyCode::Digit0},
      {SDL_SCANCODE_LSHIFT, KeyCode::ShiftLeft},
      {SDL_SCANCODE_RSHIFT, KeyCode::ShiftRight},
      {SDL_SCANCODE_UP, KeyCode::ArrowUp},
      {SDL_SCANCODE_RIGHT, KeyCode::ArrowRight},
      {SDL_SCANCODE_RETURN, KeyCode::Enter},
      {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
      {SDL_SCANCODE_KP_PLUS, KeyCode::NumpadAdd},
      {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadSubtract},
      {SDL_SCANCODE_KP_9, KeyCode::Numpad9},
      {SDL_SCANCODE_EQUALS, KeyCode::Equal},
      {SDL_SCANCODE_MINUS, KeyCode::Minus},
      {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
      {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
      {SDL_SCANCODE_F11, KeyCode::F11},
      {SDL_SCANCODE_F24, KeyCode::F24},
      {SDL_SCANCODE_SPACE, KeyCode::Space},
      {SDL_SCANCODE_UNKNOWN, std::nullopt},
      {SDL_SCANCODE_BRIGHTNESSUP, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(from_sdl_scancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(Bindings, AppendKeepsOrderAndDuplicates) {
  enum class Act { Jump, Walk };
  Bindings<Act> b;
  // The same source added twice stays as two entries; nothing merges them.
  b.button(Act::Jump, KeyButton{KeyCode::Space}).button(Act::Jump, KeyButton{KeyCode::Space});
  b.stick(Act::Walk, PadStick{Stick::Right, 2});
  ASSERT_EQ(b.buttons.at(Act::Jump).size(), 2u);
  EXPECT_EQ(b.sticks.at(Act::Walk).front(), StickSource(PadStick{Stick::Right, 2}));
  // Buttons and sticks are kept in separate maps, so binding a stick to Walk creates no button
  // entry for it.
  EXPECT_FALSE(b.buttons.contains(Act::Walk));
  EXPECT_TRUE(Bindings<Act>{}.axes.empty());
}

TEST(GameBindings, ListsEachActionsSourcesInOrder) {
  using enum KeyCode;
  using B = GamepadButton;
  // The comparisons below are on whole vectors, so a source that is added, dropped or moved fails
  // the test.
  const Bindings<Action> b = game_bindings();
  EXPECT_EQ(
      b.sticks.at(Action::Move),
      (std::vector<StickSource>{KeyStick{KeyW, KeyS, KeyA, KeyD},
                                KeyStick{ArrowUp, ArrowDown, ArrowLeft, ArrowRight}, PadStick{Stick::Left, 0},
                                PadButtonStick{B::DPadUp, B::DPadDown, B::DPadLeft, B::DPadRight, 0}}));
  EXPECT_EQ(b.buttons.at(Action::Fire),
            (std::vector<ButtonSource>{KeyButton{Space}, KeyButton{KeyJ}, PadButton{B::South, 0},
                                       PadButton{B::RightTrigger, 0}}));
  EXPECT_EQ(b.buttons.at(Action::Focus),
            (std::vector<ButtonSource>{KeyButton{ShiftLeft}, KeyButton{ShiftRight}, KeyButton{KeyK},
                                       PadButton{B::LeftTrigger, 0}, PadButton{B::LeftShoulder, 0}}));
  EXPECT_EQ(b.buttons.at(Action::Pause),
            (std::vector<ButtonSource>{KeyButton{Escape}, KeyButton{KeyP}, PadButton{B::Start, 0}}));
  // Space, J and the south button also appear under Fire: one source may serve several actions.
  EXPECT_EQ(b.buttons.at(Action::Confirm),
            (std::vector<ButtonSource>{KeyButton{Enter}, KeyButton{NumpadEnter}, KeyButton{Space},
                                       KeyButton{KeyJ}, PadButton{B::South, 0}}));
  // The menu directions reuse the keys and D-pad buttons that also make up Move, here as single
  // buttons.
  const struct {
    Action action;
    KeyCode arrow, letter;
    GamepadButton pad;
  } menu[] = {{Action::Up, ArrowUp, KeyW, B::DPadUp},
              {Action::Down, ArrowDown, KeyS, B::DPadDown},
              {Action::Left, ArrowLeft, KeyA, B::DPadLeft},
              {Action::Right, ArrowRight, KeyD, B::DPadRight}};
  for (const auto& m : menu) {
    EXPECT_EQ(b.buttons.at(m.action),
              (std::vector<ButtonSource>{KeyButton{m.arrow}, KeyButton{m.letter}, PadButton{m.pad, 0}}));
  }
  EXPECT_TRUE(b.axes.empty());
  // Fire, Focus, Pause, Confirm and the four directions make eight. Binding a button to a further
  // action means raising this count.
  EXPECT_EQ(b.buttons.size(), 8u);
  EXPECT_EQ(b.sticks.size(), 1u);
}

}  // namespace
}  // namespace input
