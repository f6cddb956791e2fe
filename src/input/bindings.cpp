/*
 * Builds the fixed table that ties actions to keys and first-gamepad controls, by chained calls
 * that each append one source. A key may serve several actions, so what a press means depends on
 * which action the caller reads.
 */
#include "input/bindings.h"

namespace input {

Bindings<Action> game_bindings() {
  using enum KeyCode;
  using B = GamepadButton;
  Bindings<Action> b;
  // KeyStick takes up, down, left, right, hence the order W, S, A, D. Controls::stick adds the
  // four sources and limits the sum, so W with ArrowUp gives (0, -2), cut to (0, -1): no faster
  // than W alone.
  b.stick(Action::Move, KeyStick{KeyW, KeyS, KeyA, KeyD})
      .stick(Action::Move, KeyStick{ArrowUp, ArrowDown, ArrowLeft, ArrowRight})
      .stick(Action::Move, PadStick{Stick::Left, 0})
      .stick(Action::Move, PadButtonStick{B::DPadUp, B::DPadDown, B::DPadLeft, B::DPadRight, 0});
  b.button(Action::Fire, KeyButton{Space})
      .button(Action::Fire, KeyButton{KeyJ})
      .button(Action::Fire, PadButton{B::South, 0})
      .button(Action::Fire, PadButton{B::RightTrigger, 0});
  b.button(Action::Focus, KeyButton{ShiftLeft})
      .button(Action::Focus, KeyButton{ShiftRight})
      .button(Action::Focus, KeyButton{KeyK})
      .button(Action::Focus, PadButton{B::LeftTrigger, 0})
      .button(Action::Focus, PadButton{B::LeftShoulder, 0});
  b.button(Action::Pause, KeyButton{Escape})
      .button(Action::Pause, KeyButton{KeyP})
      .button(Action::Pause, PadButton{B::Start, 0});
  // Space, KeyJ and South also drive Fire, so one press reads as pressed for both actions in the
  // same frame.
  b.button(Action::Confirm, KeyButton{Enter})
      .button(Action::Confirm, KeyButton{NumpadEnter})
      .button(Action::Confirm, KeyButton{Space})
      .button(Action::Confirm, KeyButton{KeyJ})
      .button(Action::Confirm, PadButton{B::South, 0});
  b.button(Action::Up, KeyButton{ArrowUp})
      .button(Action::Up, KeyButton{KeyW})
      .button(Action::Up, PadButton{B::DPadUp, 0});
  b.button(Action::Down, KeyButton{ArrowDown})
      .button(Action::Down, KeyButton{KeyS})
      .button(Action::Down, PadButton{B::DPadDown, 0});
  b.button(Action::Left, KeyButton{ArrowLeft})
      .button(Action::Left, KeyButton{KeyA})
      .button(Action::Left, PadButton{B::DPadLeft, 0});
  b.button(Action::Right, KeyButton{ArrowRight})
      .button(Action::Right, KeyButton{KeyD})
      .button(Action::Right, PadButton{B::DPadRight, 0});
  return b;
}

}  // namespace input
