// One virtual gamepad with the standard layout (SDL's virtual joystick API): SDL gives it a game-controller
// mapping of its own, so the game's gamepad service sees it as a player's pad. Needs SDL's joystick and
// game-controller subsystems.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace lumarel::testing {

class VirtualPad {
 public:
  VirtualPad() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    id_ = SDL_JoystickInstanceID(joystick_);
    trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0);
    trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0);
  }
  ~VirtualPad() { unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
  // A trigger at `travel` (0 resting .. 1 fully pulled); a virtual pad's raw axis spans the full range.
  void trigger(SDL_GameControllerAxis a, double travel) {
    axis(a, static_cast<Sint16>(travel * 65535.0 - 32768.0));
  }
  // Pulls the pad out, as a player pulls the cable.
  void unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }
  SDL_JoystickID id() const { return id_; }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

}  // namespace lumarel::testing
