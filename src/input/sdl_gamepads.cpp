/*
 * Keeps a list of open SDL controllers and turns SDL's controller events into gamepad events,
 * while also answering direct questions about buttons and sticks. Events take two steps: the event
 * watch copies them into a locked list on whichever thread pushes them, and `poll` swaps that list
 * out and applies it on the main thread. Trigger state is kept here, because SDL reports triggers
 * as axes; other buttons and the sticks are read from SDL when asked. Trigger states and the list
 * of open pads therefore change only during `poll`, so it has to run regularly.
 */
#include "input/sdl_gamepads.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace input {
namespace {

// Trigger travel (0 .. 32767): above kTriggerPress a trigger counts as pressed, below kTriggerRelease as
// released again.
constexpr Sint16 kTriggerPress = 16384;
// The gap between the two limits is the hysteresis: a reading of 15000 neither presses nor
// releases, it keeps the state the trigger already had.
constexpr Sint16 kTriggerRelease = 13107;

// Maps by position, so SDL's A is South whatever is printed on the pad. Buttons without a case,
// such as the guide button and stick clicks, give none.
std::optional<GamepadButton> from_sdl_button(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B:
      return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X:
      return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y:
      return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return GamepadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return GamepadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return GamepadButton::DPadRight;
    case SDL_CONTROLLER_BUTTON_START:
      return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK:
      return GamepadButton::Select;
    default:
      return std::nullopt;
  }
}

// The reverse of `from_sdl_button`. Triggers have no SDL button, so they end up as INVALID;
// `button_down` answers for them before it gets here.
SDL_GameControllerButton to_sdl_button(GamepadButton button) {
  switch (button) {
    case GamepadButton::South:
      return SDL_CONTROLLER_BUTTON_A;
    case GamepadButton::East:
      return SDL_CONTROLLER_BUTTON_B;
    case GamepadButton::West:
      return SDL_CONTROLLER_BUTTON_X;
    case GamepadButton::North:
      return SDL_CONTROLLER_BUTTON_Y;
    case GamepadButton::LeftShoulder:
      return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case GamepadButton::RightShoulder:
      return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    case GamepadButton::DPadUp:
      return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case GamepadButton::DPadDown:
      return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case GamepadButton::DPadLeft:
      return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case GamepadButton::DPadRight:
      return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case GamepadButton::Start:
      return SDL_CONTROLLER_BUTTON_START;
    case GamepadButton::Select:
      return SDL_CONTROLLER_BUTTON_BACK;
    case GamepadButton::LeftTrigger:
    case GamepadButton::RightTrigger:
      break;
  }
  return SDL_CONTROLLER_BUTTON_INVALID;
}

// Sint16 reaches one step further down than up: -32768 / 32767 is slightly below -1, and the clamp
// brings it back to exactly -1.
float axis_unit(Sint16 value) {
  return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
}

class SdlGamepads final : public GamepadService {
 public:
  // Needs the controller subsystem already initialised, which `start_sdl_gamepads` does first. SDL
  // keeps the raw `this`, so the object must stay at its address; the deleted copy operations also
  // rule out moves.
  SdlGamepads() { SDL_AddEventWatch(&SdlGamepads::watch, this); }
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;
  // The order matters: the watch goes first so SDL stops calling into this object, and the
  // controllers are closed while their subsystem is still up. The quit balances the init in
  // `start_sdl_gamepads`.
  ~SdlGamepads() override {
    SDL_DelEventWatch(&SdlGamepads::watch, this);
    for (Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Appends to `out` without clearing it, in the order SDL pushed the events.
  void poll(std::vector<GamepadEvent>& out) override {
    // Pumping runs SDL's joystick update, which pushes controller events past `watch`. The raw joystick
    // and controller events are then dropped from SDL's queue: nobody else reads them, and a shell that
    // never polls (a test, a headless tool) must not let them pile up.
    SDL_PumpEvents();
    // Must follow the pump: by then `watch` has its copies, so dropping the originals loses
    // nothing. Window and keyboard events lie outside this range and stay queued for their own
    // reader.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    {
      // Only the swap happens under the lock. `apply` calls back into SDL, and an event pushed on
      // this thread with the lock held would make `watch` lock the same mutex twice.
      std::lock_guard lock(pending_mutex_);
      taken_.swap(pending_);
    }
    for (const SDL_Event& event : taken_) apply(event, out);
    // Has to be empty before the next swap, or old events would land in `pending_` and be applied
    // again. Clearing keeps the capacity for reuse.
    taken_.clear();
    open_new_gamepads();
  }

  void connected(std::vector<GamepadId>& out) const override {
    for (const Pad& pad : pads_) out.push_back(pad.id);
  }

  // An unknown or disconnected id reads as not pressed. Triggers answer with the state tracked by
  // `apply`, so they agree with the events already reported.
  bool button_down(GamepadId id, GamepadButton button) const override {
    const Pad* pad = find(id);
    if (pad == nullptr) return false;
    if (button == GamepadButton::LeftTrigger) return pad->left_trigger;
    if (button == GamepadButton::RightTrigger) return pad->right_trigger;
    return SDL_GameControllerGetButton(pad->controller, to_sdl_button(button)) != 0;
  }

  // No dead zone is applied, so a worn stick at rest may give small non-zero values.
  Vec2 stick(GamepadId id, Stick stick) const override {
    const Pad* pad = find(id);
    if (pad == nullptr) return {};
    const bool left = stick == Stick::Left;
    const Sint16 x = SDL_GameControllerGetAxis(pad->controller,
                                               left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX);
    const Sint16 y = SDL_GameControllerGetAxis(pad->controller,
                                               left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY);
    // SDL reports down as positive; the service contract is up positive.
    return {axis_unit(x), -axis_unit(y)};
  }

 private:
  // `controller` is an owned handle, closed on removal or in the destructor; copying a Pad does
  // not open it again. `id` is SDL's instance id, which stays the same while device indices shift.
  struct Pad {
    SDL_GameController* controller;
    GamepadId id;
    bool left_trigger = false;
    bool right_trigger = false;
  };

  // Runs on whichever thread pushes an SDL event, so it only copies controller events under a lock.
  static int SDLCALL watch(void* self, SDL_Event* event) {
    // Relies on SDL numbering axis, button, added and removed events consecutively. Remap,
    // touchpad and sensor events come after them and are left out.
    if (event->type >= SDL_CONTROLLERAXISMOTION && event->type <= SDL_CONTROLLERDEVICEREMOVED) {
      auto* service = static_cast<SdlGamepads*>(self);
      std::lock_guard lock(service->pending_mutex_);
      service->pending_.push_back(*event);
    }
    // SDL ignores the result of an event watch, so this does not filter anything.
    return 1;
  }

  // The pointer goes into `pads_`, so opening or removing a pad invalidates it.
  const Pad* find(GamepadId id) const {
    auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
    return it == pads_.end() ? nullptr : &*it;
  }
  // `as_const` selects the const overload; without it this function would call itself forever.
  Pad* find(GamepadId id) { return const_cast<Pad*>(std::as_const(*this).find(id)); }

  // Opens the controller at `device_index` unless it is open already; returns its id, or none.
  std::optional<GamepadId> open(int device_index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0) return std::nullopt;
    // SDL counts opens per controller, so a second open would need a second close. Returning the
    // known id lets callers repeat the call freely.
    if (find(id) != nullptr) return id;
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return std::nullopt;
    Pad pad{controller, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))};
    // Starts from the current axis reading, so a trigger already held past the press limit counts
    // as down without a press event.
    pad.left_trigger = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerPress;
    pad.right_trigger =
        SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerPress;
    pads_.push_back(pad);
    return pad.id;
  }

  // Picks up controllers whose arrival `watch` did not see, such as those present before it was
  // installed. They join `pads_` without a Connected event.
  void open_new_gamepads() {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      if (SDL_IsGameController(i)) open(i);
    }
  }

  void apply(const SDL_Event& event, std::vector<GamepadEvent>& out) {
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index, whereas in the other controller events
        // handled here it is the instance id.
        if (auto id = open(event.cdevice.which))
          out.push_back({GamepadEvent::Kind::Connected, *id, std::nullopt});
        break;
      case SDL_CONTROLLERDEVICEREMOVED: {
        const GamepadId id = event.cdevice.which;
        auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
        if (it != pads_.end()) {
          SDL_GameControllerClose(it->controller);
          pads_.erase(it);
        }
        out.push_back({GamepadEvent::Kind::Disconnected, id, std::nullopt});
        break;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const auto kind = event.type == SDL_CONTROLLERBUTTONDOWN ? GamepadEvent::Kind::ButtonPressed
                                                                 : GamepadEvent::Kind::ButtonReleased;
        // The button may be none here: a press without a mapping is still reported.
        out.push_back({kind, event.cbutton.which, from_sdl_button(event.cbutton.button)});
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        Pad* pad = find(event.caxis.which);
        if (pad == nullptr) break;
        bool* down = nullptr;
        GamepadButton button{};
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
          down = &pad->left_trigger;
          button = GamepadButton::LeftTrigger;
        } else if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
          down = &pad->right_trigger;
          button = GamepadButton::RightTrigger;
        } else {
          break;
        }
        // Comparing with the stored state yields one event per crossing: readings of 10000, 17000,
        // 20000, 15000, 13000 give a press at 17000 and a release at 13000.
        if (!*down && event.caxis.value > kTriggerPress) {
          *down = true;
          out.push_back({GamepadEvent::Kind::ButtonPressed, pad->id, button});
        } else if (*down && event.caxis.value < kTriggerRelease) {
          *down = false;
          out.push_back({GamepadEvent::Kind::ButtonReleased, pad->id, button});
        }
        break;
      }
      default:
        break;
    }
  }

  std::vector<Pad> pads_;  // open gamepads, in the order they were first seen
  std::mutex pending_mutex_;
  std::vector<SDL_Event> pending_;  // filled by `watch`, guarded by pending_mutex_
  std::vector<SDL_Event> taken_;    // main thread's copy, reused across frames
};

}  // namespace

// On failure no service exists and nothing has to be undone; on success the service owns the
// matching quit.
util::Result<std::unique_ptr<GamepadService>, GamepadStartError> start_sdl_gamepads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) return util::fail(GamepadStartError{SDL_GetError()});
  return std::unique_ptr<GamepadService>(std::make_unique<SdlGamepads>());
}

}  // namespace input
