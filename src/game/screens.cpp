// The screens that take input of their own: CONTROLS waiting for a new key or button, and CALIBRATE
// taking taps on its click.
#include <algorithm>
#include <chrono>
#include <string>

#include "game/game.h"

namespace game {

namespace {

double seconds_of(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

void Game::capture_step() {
  const input::Control control = *capturing;
  // Escape, or the pad's BACK button, cancels: neither can be bound from here.
  if (controls.key_pressed() == input::KeyCode::Escape ||
      controls.button_pressed() == input::GamepadButton::Select) {
    capturing.reset();
    controls_message = "CANCELLED";
    return;
  }
  input::Layout changed = layout;
  input::Rebound rebound;
  std::string what;
  if (const auto key = controls.key_pressed()) {
    rebound = input::rebind_key(changed, control, *key);
    what = input::key_label(*key);
  } else if (const auto button = controls.button_pressed()) {
    rebound = input::rebind_button(changed, control, *button);
    what = std::string(input::button_label(*button));
  } else {
    return;  // still waiting
  }
  capturing.reset();
  if (rebound.refused) {
    controls_message = what + " IS KEPT FOR THE GAME";
    return;
  }
  set_layout(changed);
  controls_message = rebound.conflict ? what + " WAS ON " +
                                            std::string(input::control_label(*rebound.conflict)) + ": SWAPPED"
                                      : std::string(input::control_label(control)) + " IS NOW " + what;
}

void Game::open_calibration() {
  mode = menu::Screen::Calibrate;
  menu_cursor = 0;
  calibration.start();
  calibrated_ms.reset();
  audio.start_clicks(Calibration::kClickPeriod);
}

void Game::close_calibration() {
  audio.stop_clicks();
  mode = menu::Screen::Settings;
  menu_cursor = menu::row_of(mode, menu::Item::Calibrate);
  resume_menu_music();
}

void Game::resume_menu_music() {
  if (return_mode == menu::Screen::Paused) {
    audio.pause();  // the game music stays paused; the pause music plays again
  } else {
    audio.play_menu();
  }
}

void Game::calibrate_step() {
  if (pressed(input::Action::Pause)) {
    close_calibration();
    return;
  }
  const double now = seconds_of(clocks.last_update);
  if (const auto heard = audio.clicks_heard()) calibration.observe(now, *heard);
  // Gamepad taps are known to the frame (the pad's events carry no finer time).
  if (const auto b = controls.button_pressed(); b == input::GamepadButton::South)
    calibration_tap(clocks.last_update);
  if (!calibrated_ms) {
    if (const auto ms = calibration.offset_ms()) {
      calibrated_ms = ms;
      settings.audio_offset_ms = std::clamp(*ms, -settings::kMaxAudioOffsetMs, settings::kMaxAudioOffsetMs);
      audio.set_audio_offset(settings.audio_offset_ms / 1000.0);
      audio.stop_clicks();
    }
  }
}

void Game::calibration_tap(std::chrono::steady_clock::time_point when) {
  if (mode != menu::Screen::Calibrate || calibrated_ms) return;
  calibration.tap(seconds_of(when));
}

}  // namespace game
