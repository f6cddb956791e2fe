// Mapping from SDL2 scancodes (physical keys) to our key codes.
#pragma once

#include <optional>

#include <SDL2/SDL_scancode.h>

#include "input/key_code.h"

namespace input {

// The key code at the physical position of `scancode`, or none for scancodes with no UI Events name
// (SDL_SCANCODE_UNKNOWN, phone keys, brightness keys and the like). Pure; any thread.
std::optional<KeyCode> from_sdl_scancode(SDL_Scancode scancode);

}  // namespace input
