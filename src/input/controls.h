// Controls: the per-frame state of the keyboard and the gamepads, read through a binding table.
//
// The window shell forwards key events (`handle_key`); the gamepad service is polled once at the start of
// each frame (`update`). The game then asks what each action is doing this frame: held, pressed, released
// (`button`) or a direction (`stick`), and clears the per-frame sets at the end of the frame (`end_frame`).
//
//   controls.update();
//   if (controls.button(bindings, Action::Fire).held) ...
//   Vec2 move = controls.stick(bindings, Action::Move);   // length <= 1, y downwards
//   controls.end_frame();
//
// Gamepads take slots in order of first appearance; when one is unplugged the later ones move up a slot,
// so a single remaining pad always sits in slot 0 where the game's bindings read it.
//
// Main thread only. Move-only (owns the gamepad service).
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "input/action.h"
#include "input/bindings.h"
#include "input/gamepad_service.h"
#include "input/key_code.h"

namespace input {

// What a button action did this frame. Flags of several sources combine by OR.
struct ButtonState {
  bool held = false;      // down now
  bool pressed = false;   // went down this frame (key repeats do not count)
  bool released = false;  // went up this frame
  ButtonState& operator|=(const ButtonState& o) {
    held |= o.held;
    pressed |= o.pressed;
    released |= o.released;
    return *this;
  }
  friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

// `v` unchanged when its length is at most 1, else scaled to length 1.
Vec2 clamp_magnitude(Vec2 v);

class Controls {
 public:
  static constexpr float kDefaultDeadzone = 0.15f;

  // Starts SDL's gamepad service with the default dead zone. When the service cannot start, one line goes
  // to standard error and the controls work with the keyboard only.
  Controls();
  // The same with a radial dead zone for analog sticks, 0 .. <1 (fraction of full deflection).
  static Controls with_deadzone(float deadzone);
  // Uses `service` (may be null: keyboard only) instead of starting SDL's. For tests and tools.
  Controls(float deadzone, std::unique_ptr<GamepadService> service);

  Controls(Controls&&) noexcept;
  Controls& operator=(Controls&&) noexcept;
  ~Controls();

  // Keyboard ------------------------------------------------------------------------------------------------

  // A key went down (`pressed`) or up. Repeats of a held key are not new presses; releasing a key that
  // is not held does nothing.
  void handle_key(KeyCode key, bool pressed);
  // Forgets every key (held, pressed and released), e.g. when the window loses focus: bound actions read
  // released in the next frame without a release event. Gamepad state is the service's and stays.
  void release_all();

  // Frame
  // -----------------------------------------------------------------------------------------------------

  // Frame start: takes the gamepad service's events (connections, button presses) into the slots.
  void update();
  // Frame end: empties every pressed and released set; held keys stay held.
  void end_frame();

  // Reading actions
  // ---------------------------------------------------------------------------------------------

  template <class A>
  ButtonState button(const Bindings<A>& bindings, A action) const {
    ButtonState state;
    if (auto it = bindings.buttons.find(action); it != bindings.buttons.end()) {
      for (const ButtonSource& source : it->second) state |= read(source);
    }
    return state;
  }

  // The sum of the action's stick sources, each limited to length 1, and the sum limited again. x to the
  // right, y downwards; (0, 0) without sources. The action's key quartets count as one source whose
  // direction is held when any quartet's key for it is held, so a key that sits in two quartets (or two
  // keys for one direction) never outweighs the other axis.
  template <class A>
  Vec2 stick(const Bindings<A>& bindings, A action) const {
    Vec2 sum;
    if (auto it = bindings.sticks.find(action); it != bindings.sticks.end()) {
      bool up = false, down = false, left = false, right = false;
      for (const StickSource& source : it->second) {
        if (const auto* keys = std::get_if<KeyStick>(&source)) {
          up = up || key_held(keys->up);
          down = down || key_held(keys->down);
          left = left || key_held(keys->left);
          right = right || key_held(keys->right);
          continue;
        }
        const Vec2 v = read(source);
        sum.x += v.x;
        sum.y += v.y;
      }
      const Vec2 keys = clamp_magnitude({static_cast<float>(right) - static_cast<float>(left),
                                         static_cast<float>(down) - static_cast<float>(up)});
      sum.x += keys.x;
      sum.y += keys.y;
    }
    return clamp_magnitude(sum);
  }

  // The sum of the action's axis sources, clamped to -1 .. 1; 0 without sources.
  template <class A>
  float axis(const Bindings<A>& bindings, A action) const {
    float sum = 0.0f;
    if (auto it = bindings.axes.find(action); it != bindings.axes.end()) {
      for (const AxisSource& source : it->second) sum += read(source);
    }
    return sum < -1.0f ? -1.0f : (sum > 1.0f ? 1.0f : sum);
  }

  // One source on its own.
  ButtonState read(const ButtonSource& source) const;
  Vec2 read(const StickSource& source) const;  // already limited to length 1
  float read(const AxisSource& source) const;

  // State
  // ------------------------------------------------------------------------------------------------------

  // What was pressed this frame, for a screen that waits for any key or button (the CONTROLS screen):
  // the lowest key code pressed, and the lowest button pressed on any gamepad.
  std::optional<KeyCode> key_pressed() const;
  std::optional<GamepadButton> button_pressed() const;

  // The device the player used last: a key press makes it the keyboard, a gamepad button press or a
  // stick pushed past the dead zone the gamepad. Prompts name that device's keys or buttons.
  enum class Device : std::uint8_t { Keyboard, Gamepad };
  Device last_device() const { return last_device_; }

  bool has_gamepad_service() const { return service_ != nullptr; }
  std::size_t gamepad_count() const { return slots_.size(); }
  // The service's id of the gamepad in `slot`, or none.
  std::optional<GamepadId> gamepad_id(GamepadSlot slot) const;
  bool key_held(KeyCode key) const { return held_.test(index(key)); }
  float deadzone() const { return deadzone_; }

 private:
  using KeySet = std::bitset<kKeyCodeCount>;
  using PadButtonSet = std::bitset<kGamepadButtonCount>;
  struct Slot {
    PadButtonSet pressed;
    PadButtonSet released;
    GamepadId id;
  };

  static std::size_t index(KeyCode key) { return static_cast<std::size_t>(key); }
  static std::size_t index(GamepadButton b) { return static_cast<std::size_t>(b); }
  const Slot* slot(GamepadSlot s) const { return s < slots_.size() ? &slots_[s] : nullptr; }
  Slot* slot_for(GamepadId id);
  bool pad_down(const Slot& slot, GamepadButton button) const;

  std::unique_ptr<GamepadService> service_;  // null: keyboard only
  std::vector<Slot> slots_;
  KeySet held_;
  KeySet pressed_;
  KeySet released_;
  float deadzone_ = kDefaultDeadzone;
  Device last_device_ = Device::Keyboard;
  // Reused every frame so that polling does not allocate once warmed up.
  std::vector<GamepadEvent> events_;
  std::vector<GamepadId> connected_;
};

}  // namespace input
