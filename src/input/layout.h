// The controls a player can rebind, and the binding table made of them.
//
// A `Layout` holds, for each `Control` the player sees on the CONTROLS screen, the keyboard keys and the
// gamepad buttons that drive it. `bindings_of` turns it into the game's binding table: the default layout
// gives exactly `game_bindings()`, and the left analog stick always moves the ship.
//
//   input::Layout layout = input::default_layout();
//   input::Rebound r = input::rebind_key(layout, input::Control::Fire, input::KeyCode::KeyZ);
//   if (r.conflict) show("Z WAS ALSO " + input::control_label(*r.conflict));
//   game.bindings = input::bindings_of(layout);
//
// Controls read on the same screen may not share a key: the play controls (the four moves, FIRE, FOCUS,
// PAUSE) and the menu controls (CONFIRM, the four menu moves, PAUSE) each form a group. Across groups a key
// may serve twice (Space fires in play and confirms in menus). A conflict is resolved by a swap: the other
// control gives up the key and takes over the keys the rebound control had.
//
// Plain data and pure functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/action.h"
#include "input/bindings.h"
#include "input/key_code.h"

namespace input {

// What the player rebinds, in the order of the CONTROLS screen.
enum class Control : std::uint8_t {
  MoveUp,
  MoveDown,
  MoveLeft,
  MoveRight,
  Fire,
  Focus,
  Pause,
  Confirm,
  MenuUp,
  MenuDown,
  MenuLeft,
  MenuRight,
};
inline constexpr std::size_t kControlCount = 12;

// The sources of one control, first the one named in prompts.
struct ControlSources {
  std::vector<KeyCode> keys;
  std::vector<GamepadButton> buttons;
  friend bool operator==(const ControlSources&, const ControlSources&) = default;
};

struct Layout {
  std::array<ControlSources, kControlCount> controls;
  const ControlSources& operator[](Control c) const { return controls[static_cast<std::size_t>(c)]; }
  ControlSources& operator[](Control c) { return controls[static_cast<std::size_t>(c)]; }
  friend bool operator==(const Layout&, const Layout&) = default;
};

// WASD and arrows move and navigate, Space/J fire and confirm, Shift/K focus, Escape/P pause; the first
// gamepad's d-pad, South, triggers, shoulders and Start mirror them.
Layout default_layout();

// The binding table of a layout, every source on gamepad slot 0, plus the left stick for Move.
Bindings<Action> bindings_of(const Layout& layout);

// What a rebinding did. `conflict`: the control of the same group that held the new key or button and
// took over the rebound control's old ones. `refused`: the key is one the game keeps for itself (F11, the
// volume keys), nothing changed.
struct Rebound {
  std::optional<Control> conflict;
  bool refused = false;
};
// The control's keys become {key}.
Rebound rebind_key(Layout& layout, Control control, KeyCode key);
// The control's gamepad buttons become {button}.
Rebound rebind_button(Layout& layout, Control control, GamepadButton button);

// Keys the game reads directly, never bindable: F11, Equal, Minus, NumpadAdd, NumpadSubtract.
bool reserved_key(KeyCode key);

// Names ----------------------------------------------------------------------------------------------------

// "move_up", "fire", "menu_right": the name in the settings file.
std::string_view control_name(Control control);
std::optional<Control> control_from_name(std::string_view name);
// "MOVE UP", "FIRE", "MENU RIGHT": the label on the CONTROLS screen.
std::string_view control_label(Control control);

// "South", "DPadUp", "Start": the name in the settings file.
std::string_view button_name(GamepadButton button);
std::optional<GamepadButton> button_from_name(std::string_view name);

// What the player reads on screen: "SPACE", "J", "UP", "LEFT SHIFT", "ESC", "ENTER"; for buttons the
// common pad's face letters and names: "A", "B", "X", "Y", "LB", "RB", "LT", "RT", "D-PAD UP", "START",
// "BACK".
std::string key_label(KeyCode key);
std::string_view button_label(GamepadButton button);

}  // namespace input
