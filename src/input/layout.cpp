/*
 * Supplies the default keys and gamepad buttons of each control, changes them on a rebind and
 * turns them into the Bindings<Action> that Controls reads. A rebind edits the Layout alone, so
 * bindings_of has to run again before the change reaches the bindings. Control and GamepadButton
 * values double as indexes into the name and label tables, and the position of Pause among the
 * controls decides which ones compete for a source. The order within the move lists matters,
 * because bindings_of pairs them up by position.
 */
#include "input/layout.h"

#include <algorithm>
#include <cctype>

namespace input {
namespace {

using enum KeyCode;
using B = GamepadButton;

// Entry i belongs to the control with value i, in both directions of the lookup. A control added
// at the end without an entry gets an empty name, not a compile error.
constexpr std::array<std::string_view, kControlCount> kNames = {
    "move_up", "move_down", "move_left", "move_right", "fire",      "focus",
    "pause",   "confirm",   "menu_up",   "menu_down",  "menu_left", "menu_right",
};
constexpr std::array<std::string_view, kControlCount> kLabels = {
    "MOVE UP", "MOVE DOWN", "MOVE LEFT", "MOVE RIGHT", "FIRE",      "FOCUS",
    "PAUSE",   "CONFIRM",   "MENU UP",   "MENU DOWN",  "MENU LEFT", "MENU RIGHT",
};
// In the order of GamepadButton, since button_from_name turns a position back into the enum value.
constexpr std::array<std::string_view, kGamepadButtonCount> kButtonNames = {
    "South",        "East",   "West",     "North",    "LeftShoulder", "RightShoulder", "LeftTrigger",
    "RightTrigger", "DPadUp", "DPadDown", "DPadLeft", "DPadRight",    "Start",         "Select",
};
constexpr std::array<std::string_view, kGamepadButtonCount> kButtonLabels = {
    "A",  "B",        "X",          "Y",          "LB",          "RB",    "LT",
    "RT", "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT", "START", "BACK",
};

constexpr std::size_t at(Control c) {
  return static_cast<std::size_t>(c);
}

// The groups of controls read on the same screen; PAUSE is in both (it goes back in the menus).
bool in_play_group(Control c) {
  // Rests on the enum order: a control placed before Pause joins the play group, one after it the
  // menu group.
  return at(c) <= at(Control::Pause);
}
bool in_menu_group(Control c) {
  return at(c) >= at(Control::Pause);
}
// Fire and Confirm do not share a screen, so Space may drive both; Pause shares one with every
// control.
bool share_a_screen(Control a, Control b) {
  return (in_play_group(a) && in_play_group(b)) || (in_menu_group(a) && in_menu_group(b));
}

// Puts `value` as the control's only source of its kind, and swaps with a control of the same group that
// held it.
template <class T>
Rebound rebind(Layout& layout, Control control, T value, std::vector<T> ControlSources::*list) {
  Rebound result;
  // These sources go to the controls that lose `value`. Binding Fire to ShiftLeft in the default
  // layout leaves Focus with ShiftRight, KeyK, Space and KeyJ, and Fire with ShiftLeft alone.
  std::vector<T> old = layout[control].*list;
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const auto other = static_cast<Control>(i);
    if (other == control || !share_a_screen(control, other)) continue;
    std::vector<T>& theirs = layout[other].*list;
    if (std::find(theirs.begin(), theirs.end(), value) == theirs.end()) continue;
    std::erase(theirs, value);
    for (const T& v : old) {
      // Leaving out `value` keeps it from returning to the control it was just taken from.
      if (v != value && std::find(theirs.begin(), theirs.end(), v) == theirs.end()) theirs.push_back(v);
    }
    // Several controls can lose `value`, but the first in enum order is reported: Pause bound to
    // Space takes it from Fire and Confirm and names Fire.
    if (!result.conflict) result.conflict = other;
  }
  layout[control].*list = {value};
  return result;
}

// "ShiftLeft" -> "SHIFT LEFT": the name upper-cased, a space before each word.
std::string spaced_upper(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // A capital starts a word; so does the digit of a numpad key ("Numpad5"), not that of "F11".
    const bool numpad_digit = std::isdigit(c) && name.starts_with("Numpad") && i == 6;
    // Index 6 is the first character after "Numpad", so "Numpad5" gives "NUMPAD 5", while
    // "LaunchApp1" gives "LAUNCH APP1".
    const bool starts_word = i > 0 && (std::isupper(c) || numpad_digit);
    if (starts_word) out.push_back(' ');
    out.push_back(static_cast<char>(std::toupper(c)));
  }
  return out;
}

}  // namespace

// Keys come first, then buttons. The letters stand first in the move lists and the arrows second,
// so bindings_of builds one quartet of each. No source occurs twice among controls that share a
// screen.
Layout default_layout() {
  Layout l;
  l[Control::MoveUp] = {{KeyW, ArrowUp}, {B::DPadUp}};
  l[Control::MoveDown] = {{KeyS, ArrowDown}, {B::DPadDown}};
  l[Control::MoveLeft] = {{KeyA, ArrowLeft}, {B::DPadLeft}};
  l[Control::MoveRight] = {{KeyD, ArrowRight}, {B::DPadRight}};
  l[Control::Fire] = {{Space, KeyJ}, {B::South, B::RightTrigger}};
  l[Control::Focus] = {{ShiftLeft, ShiftRight, KeyK}, {B::LeftTrigger, B::LeftShoulder}};
  l[Control::Pause] = {{Escape, KeyP}, {B::Start}};
  l[Control::Confirm] = {{Enter, NumpadEnter, Space, KeyJ}, {B::South}};
  l[Control::MenuUp] = {{ArrowUp, KeyW}, {B::DPadUp}};
  l[Control::MenuDown] = {{ArrowDown, KeyS}, {B::DPadDown}};
  l[Control::MenuLeft] = {{ArrowLeft, KeyA}, {B::DPadLeft}};
  l[Control::MenuRight] = {{ArrowRight, KeyD}, {B::DPadRight}};
  return l;
}

Bindings<Action> bindings_of(const Layout& l) {
  Bindings<Action> b;
  // The four moves make key quartets, one per position in their lists; a shorter list repeats its last
  // key (the controls merge a move's key quartets, so a key in two quartets counts once).
  const ControlSources* moves[] = {&l[Control::MoveUp], &l[Control::MoveDown], &l[Control::MoveLeft],
                                   &l[Control::MoveRight]};
  // Needs a list with at least one entry, as size() - 1 wraps around at 0. `longest` returns 0
  // when a list is empty, so the loops then make no call.
  const auto pick = [](const auto& list, std::size_t i) { return list[std::min(i, list.size() - 1)]; };
  // With {KeyW, ArrowUp}, {KeyS}, {KeyA, ArrowLeft} and {KeyD, ArrowRight} the result is 2, and
  // the second quartet is ArrowUp, KeyS, ArrowLeft, ArrowRight.
  const auto longest = [&](auto member) {
    std::size_t n = 0;
    bool all = true;
    for (const ControlSources* m : moves) {
      n = std::max(n, ((*m).*member).size());
      all = all && !((*m).*member).empty();
    }
    return all ? n : 0;  // a move without any source of the kind: no quartet of that kind
  };
  for (std::size_t i = 0; i < longest(&ControlSources::keys); ++i) {
    b.stick(Action::Move, KeyStick{pick(moves[0]->keys, i), pick(moves[1]->keys, i), pick(moves[2]->keys, i),
                                   pick(moves[3]->keys, i)});
  }
  // The left stick does not come from the Layout, so no rebind can take it away.
  b.stick(Action::Move, PadStick{Stick::Left, 0});
  for (std::size_t i = 0; i < longest(&ControlSources::buttons); ++i) {
    b.stick(Action::Move, PadButtonStick{pick(moves[0]->buttons, i), pick(moves[1]->buttons, i),
                                         pick(moves[2]->buttons, i), pick(moves[3]->buttons, i), 0});
  }
  const std::pair<Control, Action> buttons[] = {
      {Control::Fire, Action::Fire},     {Control::Focus, Action::Focus},
      {Control::Pause, Action::Pause},   {Control::Confirm, Action::Confirm},
      {Control::MenuUp, Action::Up},     {Control::MenuDown, Action::Down},
      {Control::MenuLeft, Action::Left}, {Control::MenuRight, Action::Right},
  };
  for (const auto& [control, action] : buttons) {
    for (KeyCode k : l[control].keys) b.button(action, KeyButton{k});
    for (GamepadButton g : l[control].buttons) b.button(action, PadButton{g, 0});
  }
  return b;
}

bool reserved_key(KeyCode key) {
  return key == F11 || key == Equal || key == Minus || key == NumpadAdd || key == NumpadSubtract;
}

Rebound rebind_key(Layout& layout, Control control, KeyCode key) {
  // Refused before anything is changed, so the layout stays as it was.
  if (reserved_key(key)) return Rebound{.conflict = std::nullopt, .refused = true};
  return rebind(layout, control, key, &ControlSources::keys);
}

Rebound rebind_button(Layout& layout, Control control, GamepadButton button) {
  return rebind(layout, control, button, &ControlSources::buttons);
}

// A value past the table gives an empty view instead of a read out of bounds.
std::string_view control_name(Control c) {
  return at(c) < kNames.size() ? kNames[at(c)] : std::string_view{};
}

std::optional<Control> control_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<Control>(i);
  }
  return std::nullopt;
}

std::string_view control_label(Control c) {
  return at(c) < kLabels.size() ? kLabels[at(c)] : std::string_view{};
}

std::string_view button_name(GamepadButton b) {
  const auto i = static_cast<std::size_t>(b);
  return i < kButtonNames.size() ? kButtonNames[i] : std::string_view{};
}

std::optional<GamepadButton> button_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kButtonNames.size(); ++i) {
    if (kButtonNames[i] == name) return static_cast<GamepadButton>(i);
  }
  return std::nullopt;
}

std::string_view button_label(GamepadButton b) {
  const auto i = static_cast<std::size_t>(b);
  return i < kButtonLabels.size() ? kButtonLabels[i] : std::string_view{};
}

std::string key_label(KeyCode key) {
  // These labels differ from what the rules below would give: ArrowUp would become "ARROW UP" and
  // ShiftLeft "SHIFT LEFT".
  switch (key) {
    case Escape:
      return "ESC";
    case ArrowUp:
      return "UP";
    case ArrowDown:
      return "DOWN";
    case ArrowLeft:
      return "LEFT";
    case ArrowRight:
      return "RIGHT";
    case ShiftLeft:
      return "LEFT SHIFT";
    case ShiftRight:
      return "RIGHT SHIFT";
    case ControlLeft:
      return "LEFT CTRL";
    case ControlRight:
      return "RIGHT CTRL";
    case AltLeft:
      return "LEFT ALT";
    case AltRight:
      return "RIGHT ALT";
    default:
      break;
  }
  const std::string_view name = key_name(key);
  // The length check limits this to one character after the prefix: "KeyA" gives "A" and "Digit5"
  // gives "5", while "Numpad5" goes on to spaced_upper and stays distinct.
  if (name.size() == 4 && name.starts_with("Key")) return std::string(name.substr(3));
  if (name.size() == 6 && name.starts_with("Digit")) return std::string(name.substr(5));
  return spaced_upper(name);
}

}  // namespace input
