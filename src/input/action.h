// The game's actions and the gamepad buttons they can be bound to.
//
// The game reads input as named actions, never as raw keys: `Bindings<Action>` (input/bindings.h) says which
// keys and gamepad controls drive each action, and `Controls` (input/controls.h) answers what an action is
// doing this frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace input {

// What the player can do. Move is read as a stick (a direction), the others as buttons.
enum class Action : std::uint8_t {
  Move = 0,     // ship movement
  Fire = 1,     // shooting; restart after a finished run
  Focus = 2,    // slow movement, narrow spread
  Pause = 3,    // pause, resume, back
  Confirm = 4,  // menu confirm
  Up = 5,       // menu cursor up
  Down = 6,     // menu cursor down
  Left = 7,     // menu value down
  Right = 8,    // menu value up
};

// Buttons of the standard gamepad layout, named by position: South is the bottom face button (A on an Xbox
// pad, Cross on a PlayStation pad). Shoulders are the upper bumpers, triggers the lower triggers.
enum class GamepadButton : std::uint8_t {
  South = 0,
  East = 1,
  West = 2,
  North = 3,
  LeftShoulder = 4,
  RightShoulder = 5,
  LeftTrigger = 6,
  RightTrigger = 7,
  DPadUp = 8,
  DPadDown = 9,
  DPadLeft = 10,
  DPadRight = 11,
  Start = 12,
  Select = 13,
};
inline constexpr std::size_t kGamepadButtonCount = 14;

// Analog sticks of a gamepad.
enum class Stick : std::uint8_t { Left = 0, Right = 1 };

// Index into the connected gamepads in order of first appearance; 0 is the first (input/controls.h).
using GamepadSlot = std::uint64_t;

}  // namespace input
