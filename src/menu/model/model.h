// The menus as data: the screens, the items each one shows, their labels, and how one step left or right
// moves a setting. The game keeps the current screen, the cursor and the settings and changes them through
// this model; the menu drawing (menu/menu.h) shows the same screens and items. Nothing here draws.
//
//   for (menu::Item item : menu::items(menu::Screen::Title)) puts(menu::label(item).data());
//   menu::adjust(menu::Item::Music, settings, +1);   // one step right on MUSIC
//
// Plain data and pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "settings/settings.h"

namespace menu {

// The screen the game shows. While Playing there is no menu.
enum class Screen : std::uint8_t { Title = 0, Playing = 1, Paused = 2, Settings = 3, HowToPlay = 4 };

// Menu items; the value is the item id.
enum class Item : std::uint8_t {
  StartRun = 0,      // "START RUN"
  Resume = 1,        // "RESUME"
  HowToPlay = 2,     // "HOW TO PLAY"
  Settings = 3,      // "SETTINGS"
  Music = 4,         // "MUSIC" (slider, music_volume)
  Effects = 5,       // "EFFECTS" (slider, effects_volume)
  ScreenShake = 6,   // "SCREEN SHAKE" (slider, screen_shake)
  Fullscreen = 7,    // "FULLSCREEN" (toggle)
  Back = 8,          // "BACK"
  QuitToTitle = 9,   // "QUIT TO TITLE"
  Quit = 10,         // "QUIT"
  RenderScale = 11,  // "RENDER SCALE" (AUTO, 100 %, 75 %, 50 %)
};

// The items of a screen, top to bottom (empty while Playing).
std::span<const Item> items(Screen screen);

// The item's label as shown in the menus: "START RUN", "RESUME", ... "QUIT".
std::string_view label(Item item);

// Whether the item is a slider (MUSIC, EFFECTS, SCREEN SHAKE), and its value in `settings`.
bool is_slider(Item item);
float slider_value(Item item, const settings::Settings& settings);

// One step of a setting: MUSIC, EFFECTS and SCREEN SHAKE move by 0.1 x direction (-1 or +1), clamped to
// 0..1; FULLSCREEN toggles (direction ignored); RENDER SCALE steps through AUTO, 100 %, 75 % and 50 %,
// wrapping; other items change nothing. Applying the result to the
// audio and the window is the caller's business.
void adjust(Item item, settings::Settings& settings, int direction);

}  // namespace menu
