// Filling the menus' view from the game record: the prompts name the bound keys, or the gamepad's buttons
// when a pad was used last.

#include <algorithm>
#include <string>
#include <vector>

#include "game/render/render.h"

namespace game::draw {

namespace {

using input::Control;

bool is_arrows(const std::vector<input::KeyCode>& up, const std::vector<input::KeyCode>& down,
               std::size_t i) {
  // Both sizes are checked before indexing, so a slot missing from either list simply answers
  // false.
  return i < up.size() && i < down.size() && up[i] == input::KeyCode::ArrowUp &&
         down[i] == input::KeyCode::ArrowDown;
}

// "SPACE / J"; both shift keys read as one "SHIFT". Beyond `most` names, how many more: "ENTER / SPACE +2".
std::string keys_text(const std::vector<input::KeyCode>& keys, std::size_t most = 16) {
  std::vector<std::string> labels;
  for (input::KeyCode k : keys) labels.push_back(input::key_label(k));
  const auto has = [&](std::string_view l) {
    return std::find(labels.begin(), labels.end(), l) != labels.end();
  };
  // Merging happens before the limit is applied, so the two shifts count as one name: left shift,
  // right shift and K give "SHIFT / K" with nothing left over at a limit of 2. The merged name
  // takes the left shift's place in the order.
  if (has("LEFT SHIFT") && has("RIGHT SHIFT")) {
    std::erase(labels, std::string("RIGHT SHIFT"));
    std::replace(labels.begin(), labels.end(), std::string("LEFT SHIFT"), std::string("SHIFT"));
  }
  std::string out;
  for (std::size_t i = 0; i < std::min(labels.size(), most); ++i)
    out += (out.empty() ? "" : " / ") + labels[i];
  // Five labels with a limit of 2 end in " +3".
  if (labels.size() > most) out += " +" + std::to_string(labels.size() - most);
  return out;
}

// Joins every bound button with " / "; an empty list gives an empty string, not the "-" that the
// single-name helpers return.
std::string buttons_text(const std::vector<input::GamepadButton>& buttons) {
  std::string out;
  for (input::GamepadButton b : buttons)
    out += (out.empty() ? "" : " / ") + std::string(input::button_label(b));
  return out;
}

// Prompts have room for one name, so the first binding stands for the control and "-" marks an
// unbound one.
std::string first_key(const input::Layout& l, Control c) {
  return l[c].keys.empty() ? "-" : input::key_label(l[c].keys.front());
}
std::string first_button(const input::Layout& l, Control c) {
  return l[c].buttons.empty() ? "-" : std::string(input::button_label(l[c].buttons.front()));
}

// The four moves' keys as the player reads them: "W A S D / ARROWS".
std::string move_keys(const input::Layout& l) {
  const auto& up = l[Control::MoveUp].keys;
  const auto& down = l[Control::MoveDown].keys;
  const auto& left = l[Control::MoveLeft].keys;
  const auto& right = l[Control::MoveRight].keys;
  // The longest list sets the number of groups, so no bound key is left out when the moves have
  // different numbers of keys.
  const std::size_t n = std::max({up.size(), down.size(), left.size(), right.size()});
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto at = [&](const auto& list) {
      // A shorter list repeats its last key: with two keys for up and only A for left, both groups
      // show A. The empty test must come first, because size() - 1 would wrap on an empty list.
      return list.empty() ? std::string("-") : input::key_label(list[std::min(i, list.size() - 1)]);
    };
    const std::string quartet =
        is_arrows(up, down, i) ? "ARROWS" : at(up) + " " + at(left) + " " + at(down) + " " + at(right);
    out += (out.empty() ? "" : " / ") + quartet;
  }
  return out;
}

}  // namespace

// Picks the wording by the device used last, then fills the fields both devices share. The device
// branches set the prompts and the help lines; the rebinding rows, calibration and assist notice
// follow for either one.
menu::View menu_view(const Game& game) {
  menu::View v;
  const input::Layout& l = game.layout;
  const bool pad = game.controls.last_device() == input::Controls::Device::Gamepad;
  if (pad) {
    const auto& up = l[Control::MenuUp].buttons;
    // Only the first button bound to menu up decides; with another button in front, the prompt
    // names the up and down buttons separately.
    const bool dpad = !up.empty() && up.front() == input::GamepadButton::DPadUp;
    v.select = dpad ? "D-PAD" : first_button(l, Control::MenuUp) + "/" + first_button(l, Control::MenuDown);
    v.confirm = first_button(l, Control::Confirm);
    v.back = first_button(l, Control::Pause);
    v.fire = first_button(l, Control::Fire);
    // This prompt names a fixed button, not one from the layout, so rebinding does not change it.
    // The keyboard branch leaves the field at its default.
    v.cancel = std::string(input::button_label(input::GamepadButton::Select));
    v.controls = {
        "MOVE: LEFT STICK / " + buttons_text(l[Control::MoveUp].buttons) +
            "      FIRE: " + buttons_text(l[Control::Fire].buttons) +
            "      FOCUS (SLOW): " + buttons_text(l[Control::Focus].buttons),
        "PAUSE: " + buttons_text(l[Control::Pause].buttons) +
            "      CONFIRM: " + buttons_text(l[Control::Confirm].buttons) +
            "      MENUS: " + buttons_text(l[Control::MenuUp].buttons) + " ...",
        "ON THE KEYBOARD: VOLUME + / -      FULLSCREEN: F11",
    };
  } else {
    // Slot 0 is tested because the prompt shows only first bindings; arrows bound in a later slot
    // do not count.
    v.select = is_arrows(l[Control::MenuUp].keys, l[Control::MenuDown].keys, 0)
                   ? "ARROWS"
                   : first_key(l, Control::MenuUp) + "/" + first_key(l, Control::MenuDown);
    v.confirm = first_key(l, Control::Confirm);
    v.back = first_key(l, Control::Pause);
    v.fire = first_key(l, Control::Fire);
    v.controls = {
        "MOVE: " + move_keys(l) + "      FIRE: " + keys_text(l[Control::Fire].keys) +
            "      FOCUS (SLOW): " + keys_text(l[Control::Focus].keys),
        "PAUSE: " + keys_text(l[Control::Pause].keys) + "      CONFIRM: " +
            keys_text(l[Control::Confirm].keys) + "      VOLUME: + / -      FULLSCREEN: F11",
        "A GAMEPAD WORKS TOO: SETTINGS > CONTROLS REBINDS KEYS AND BUTTONS",
    };
  }
  // The CONTROLS rows show two keys, and how many more there are, to stay in their column.
  for (std::size_t i = 0; i < input::kControlCount; ++i) {
    // The loop index doubles as the Control value, so the controls must be numbered from 0 without
    // gaps, and both arrays need an entry for each.
    v.keys[i] = keys_text(l[static_cast<Control>(i)].keys, 2);
    v.buttons[i] = buttons_text(l[static_cast<Control>(i)].buttons);
  }
  // Uses the same numbering as the rows above, so the index points at the row waiting for a key or
  // button; otherwise the field stays unset.
  if (game.capturing) v.capturing = static_cast<std::size_t>(*game.capturing);
  v.message = game.controls_message;
  v.taps = game.calibration.taps();
  v.taps_needed = Calibration::kTapsNeeded;
  v.calibrated_ms = game.calibrated_ms;
  // A run keeps the rules it started with, so switching assist during a pause makes the setting
  // differ from the run's own flag, and the notice shows. Switching it back clears the notice. On
  // the title screen it stays off whatever return_mode holds.
  v.assist_next_run = game.mode != menu::Screen::Title && game.return_mode == menu::Screen::Paused &&
                      game.settings.assist != game.run.rules.assisted;
  return v;
}

}  // namespace game::draw
