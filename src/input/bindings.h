// Bindings: which input sources drive each action.
//
// A binding table is generic over the action type (the game uses `Action`, input/action.h) and holds three
// maps from action to an ordered list of sources: buttons, axes and sticks. An action may have any number of
// sources, duplicates included; an action without sources reads as released (buttons), 0 (axes) or (0, 0)
// (sticks). `game_bindings()` is the game's fixed table.
//
//   auto b = input::Bindings<MyAction>{};
//   b.button(MyAction::Jump, input::KeyButton{input::KeyCode::Space});
//   b.stick(MyAction::Walk, input::PadStick{input::Stick::Left, 0});
//
// Plain data: copy it, compare it, read it from any thread that owns it.
#pragma once

#include <map>
#include <variant>
#include <vector>

#include "input/action.h"
#include "input/key_code.h"

namespace input {

// Button sources (on/off) ---------------------------------------------------------------------------------

// A keyboard key.
struct KeyButton {
  KeyCode key;
  friend bool operator==(const KeyButton&, const KeyButton&) = default;
};
// A button of the gamepad in `slot`.
struct PadButton {
  GamepadButton button;
  GamepadSlot slot = 0;
  friend bool operator==(const PadButton&, const PadButton&) = default;
};
using ButtonSource = std::variant<KeyButton, PadButton>;

// Stick sources (a direction of length at most 1, x to the right, y downwards) ----------------------------

// Four keys, in the order up, down, left, right.
struct KeyStick {
  KeyCode up, down, left, right;
  friend bool operator==(const KeyStick&, const KeyStick&) = default;
};
// Four gamepad buttons (typically the d-pad), in the order up, down, left, right.
struct PadButtonStick {
  GamepadButton up, down, left, right;
  GamepadSlot slot = 0;
  friend bool operator==(const PadButtonStick&, const PadButtonStick&) = default;
};
// An analog stick, with the radial dead zone of the controls applied.
struct PadStick {
  Stick stick;
  GamepadSlot slot = 0;
  friend bool operator==(const PadStick&, const PadStick&) = default;
};
using StickSource = std::variant<KeyStick, PadButtonStick, PadStick>;

// Axis sources (one value in -1 .. 1); supported, though the game binds none ------------------------------

// Two keys: `negative` gives -1, `positive` +1, both 0.
struct KeyAxis {
  KeyCode negative, positive;
  friend bool operator==(const KeyAxis&, const KeyAxis&) = default;
};
// One axis of an analog stick: x (-1 left .. 1 right) or y (-1 up .. 1 down), without dead zone.
struct PadAxis {
  enum class Direction : std::uint8_t { X, Y };
  Stick stick;
  Direction direction;
  GamepadSlot slot = 0;
  friend bool operator==(const PadAxis&, const PadAxis&) = default;
};
using AxisSource = std::variant<KeyAxis, PadAxis>;

// The table
// --------------------------------------------------------------------------------------------------

template <class A>
struct Bindings {
  std::map<A, std::vector<ButtonSource>> buttons;
  std::map<A, std::vector<AxisSource>> axes;
  std::map<A, std::vector<StickSource>> sticks;

  // Appends `source` to the action's button list (created when absent). Duplicates are kept.
  Bindings& button(A action, ButtonSource source) {
    buttons[action].push_back(source);
    return *this;
  }
  // Appends `source` to the action's axis list.
  Bindings& axis(A action, AxisSource source) {
    axes[action].push_back(source);
    return *this;
  }
  // Appends `source` to the action's stick list.
  Bindings& stick(A action, StickSource source) {
    sticks[action].push_back(source);
    return *this;
  }

  friend bool operator==(const Bindings&, const Bindings&) = default;
};

// The game's fixed bindings: WASD and arrows move and navigate, Space/J fire and confirm, Shift/K focus,
// Escape/P pause; the first gamepad mirrors them (left stick and d-pad, South, triggers, Start).
Bindings<Action> game_bindings();

}  // namespace input
