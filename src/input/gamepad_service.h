// The gamepad service: where gamepad state comes from.
//
// `Controls` (input/controls.h) polls a service once per frame. The game's service is SDL2's game-controller
// API (`start_sdl_gamepads`, input/sdl_gamepads.h); tests may hand the controls a service of their own.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "input/action.h"

namespace input {

// The service's own id of one gamepad; stable while it stays connected, never reused by SDL.
using GamepadId = std::int32_t;

// A two-component vector: x to the right; y as documented where it is used.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct GamepadEvent {
  enum class Kind : std::uint8_t { Connected, Disconnected, ButtonPressed, ButtonReleased };
  Kind kind;
  GamepadId id;
  // The button of a press or release; none for a button outside the standard layout (ignored by the
  // controls) and for connection events.
  std::optional<GamepadButton> button;
};

class GamepadService {
 public:
  virtual ~GamepadService() = default;

  // Appends every pending event to `out`, in order, after updating the service's own state with each.
  virtual void poll(std::vector<GamepadEvent>& out) = 0;
  // Appends the ids of every gamepad currently connected, in the order the service first saw them.
  virtual void connected(std::vector<GamepadId>& out) const = 0;
  // Whether `button` is currently down on gamepad `id` (false for an unknown id).
  virtual bool button_down(GamepadId id, GamepadButton button) const = 0;
  // The stick's two axes, each in -1 .. 1: x positive to the right, y positive UP. (0, 0) for an unknown id.
  virtual Vec2 stick(GamepadId id, Stick stick) const = 0;
};

}  // namespace input
