// Menus and screens: the title screen, the pause menu, the settings and the how-to-play page.
//
// Drawn last in every frame, over the playfield (and the HUD when a run is behind the menu). While a run
// is being played nothing is drawn. The game keeps the screen, the selected row and the settings; this
// module draws them and knows how the settings move.
//
//   menu::render(canvas, {480, 360}, scale, menu::Screen::Settings, cursor, settings);
//   menu::adjust(menu::Item::Music, settings, +1);   // one step right on MUSIC
//
// Layout: design units with the origin at the playfield centre (y down), multiplied by `scale`; text
// goes through the HUD's shadowed text, so nothing is drawn before hud::load_font succeeded but the
// backdrop and the sliders.
// Thread-safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "canvas/canvas.h"
#include "hud/draw.h"

namespace menu {

// Screens, by the game's phase.
enum class Screen : std::uint8_t { Title = 0, Playing = 1, Paused = 2, Settings = 3, HowToPlay = 4 };

// Menu items; the value is the item id.
enum class Item : std::uint8_t {
  StartRun = 0,
  Resume = 1,
  HowToPlay = 2,
  Settings = 3,
  Music = 4,
  Effects = 5,
  ScreenShake = 6,
  Fullscreen = 7,
  Back = 8,
  QuitToTitle = 9,
  Quit = 10,
};

// The settings the menus show and change. Not saved: they start at these values every run of the program.
struct Settings {
  float music_volume = 0.25f;    // 0 to 1
  float effects_volume = 0.25f;  // 0 to 1
  float screen_shake = 1.0f;     // 0 to 1; scales the playfield's shake
  bool fullscreen = false;
};

// The items of a screen, top to bottom (empty while playing).
std::span<const Item> items(Screen screen);

// "START RUN", "RESUME", ... "QUIT".
std::string_view label(Item item);

// One step of a setting: MUSIC, EFFECTS and SCREEN SHAKE move by 0.1 x direction (-1 or +1), clamped to
// 0..1; FULLSCREEN toggles (direction ignored); other items change nothing. Applying the result to the
// audio and the window is the caller's business.
void adjust(Item item, Settings& settings, int direction);

// Draws the screen: backdrop, heading, items with the selected one marked, the settings' values and the
// footer. Nothing for Screen::Playing. `half` is half the playfield size, always (480, 360); a `selected`
// index beyond the rows marks nothing.
void render(canvas::Canvas& canvas, hud::Point half, float scale, Screen screen, std::size_t selected,
            const Settings& settings);

}  // namespace menu
