// The gamepad service on SDL2's game-controller API.
//
// Starting it initialises SDL's game-controller subsystem (which brings up events and joysticks) and watches
// SDL's event queue for controller events, so the window shell may poll and drop every SDL event freely:
// the service still sees connections, button presses and trigger pulls in order. Every gamepad SDL knows a
// mapping for is opened as it appears. Triggers are analog on SDL; they count as pressed above half travel
// and released again below 40 %, so a resting trigger near the threshold does not chatter.
//
// Main thread only (it pumps SDL's events). Releasing the service closes its gamepads and shuts the
// subsystem down again (SDL counts initialisations, so other users of SDL are not affected).
#pragma once

#include <memory>
#include <string>

#include "input/gamepad_service.h"
#include "util/result.h"

namespace input {

struct GamepadStartError {
  std::string reason;  // SDL's error text
  std::string message() const { return "Failed to start the gamepad service: " + reason; }
};

util::Result<std::unique_ptr<GamepadService>, GamepadStartError> start_sdl_gamepads();

}  // namespace input
