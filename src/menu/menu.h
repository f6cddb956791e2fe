// Menus and screens: the title screen, the pause menu and its quit confirmation, the settings, the
// CONTROLS and CALIBRATE screens and the how-to-play page.
//
// Drawn last in every frame, over the playfield (and the HUD when a run is behind the menu), each screen on
// an opaque panel so that nothing of play shows through its text. While a run is being played nothing is
// drawn. The game keeps the screen, the selected row and the settings and moves them through the menu
// model (menu/model/model.h); what the prompts name (the bound keys, or the gamepad's buttons when a pad
// was used last) comes in a `View` the game fills.
//
//   menu::render(canvas, {480, 360}, scale, menu::Screen::Settings, cursor, settings, view);
//
// Layout: design units with the origin at the playfield centre (y down), multiplied by `scale`; text
// goes through the HUD's shadowed text, so nothing is drawn before hud::load_font succeeded but the
// backdrop, the panel and the sliders.
// Thread-safety: main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "hud/draw.h"
#include "menu/model/model.h"
#include "settings/settings.h"

namespace menu {

// Rebindable controls on the CONTROLS screen (the Bind items).
inline constexpr std::size_t kBindRows = 12;

// What the screens say that the game knows: the prompts' keys or buttons, the controls, the calibration.
struct View {
  std::string select =
      "ARROWS";  // the footer: "{select} TO SELECT   {confirm} TO CONFIRM   {back} TO GO BACK"
  std::string confirm = "ENTER";
  std::string back = "ESC";
  std::string fire = "SPACE";               // CALIBRATE: the key (or button) that taps
  std::string cancel = "ESC";               // CONTROLS: what cancels a rebinding (Escape, or the pad's BACK)
  std::vector<std::string> controls;        // HOW TO PLAY's lines naming every control
  std::array<std::string, kBindRows> keys;  // CONTROLS: each control's keys, e.g. "SPACE / J"
  std::array<std::string, kBindRows> buttons;  // CONTROLS: each control's gamepad buttons, e.g. "A / RT"
  std::optional<std::size_t> capturing;        // the CONTROLS row waiting for a key or button
  std::string message;                         // CONTROLS: what the last rebinding did
  std::size_t taps = 0;                        // CALIBRATE: taps taken
  std::size_t taps_needed = 8;
  std::optional<int> calibrated_ms;  // CALIBRATE: the offset it set
  bool assist_next_run = false;      // ASSIST changed during a run: it counts from the next one
};

// Draws the screen: backdrop, panel, heading, items with the selected one marked, the settings' values and
// the footer. Nothing for Screen::Playing. `half` is half the playfield size, always (480, 360); a
// `selected` index beyond the rows marks nothing.
void render(canvas::Canvas& canvas, hud::Point half, float scale, Screen screen, std::size_t selected,
            const settings::Settings& settings, const View& view = {});

// The footer line of a screen for these prompts.
std::string footer(Screen screen, const View& view);

}  // namespace menu
