// The menus as data: the screens, the items each one shows, their labels, and how one step left or right
// moves a setting. The game keeps the current screen, the cursor and the settings and changes them through
// this model; the menu drawing (menu/menu.h) shows the same screens and items. Nothing here draws.
//
//   for (menu::Item item : menu::items(menu::Screen::Title)) puts(menu::label(item).data());
//   menu::adjust(menu::Item::Music, settings, +1);   // one step right on MUSIC
//
// Plain data and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "settings/settings.h"

namespace menu {

// The screen the game shows. While Playing there is no menu.
enum class Screen : std::uint8_t {
  Title = 0,
  Playing = 1,
  Paused = 2,
  Settings = 3,
  HowToPlay = 4,
  Controls = 5,     // rebinding keys and gamepad buttons (from Settings)
  Calibrate = 6,    // the audio offset from the player's taps on a click (from Settings); no rows
  ConfirmQuit = 7,  // QUIT TO TITLE asks before a run in progress is lost
};

// Menu items; the value is the item id.
enum class Item : std::uint8_t {
  StartRun = 0,          // "START RUN"
  Resume = 1,            // "RESUME"
  HowToPlay = 2,         // "HOW TO PLAY"
  Settings = 3,          // "SETTINGS"
  Music = 4,             // "MUSIC" (slider, music_volume)
  Effects = 5,           // "EFFECTS" (slider, effects_volume)
  ScreenShake = 6,       // "SCREEN SHAKE" (slider, screen_shake)
  Fullscreen = 7,        // "FULLSCREEN" (toggle)
  Back = 8,              // "BACK"
  QuitToTitle = 9,       // "QUIT TO TITLE"
  Quit = 10,             // "QUIT"
  ReduceFlashing = 11,   // "REDUCE FLASHING" (toggle)
  Assist = 12,           // "ASSIST" (toggle)
  AudioOffset = 13,      // "AUDIO OFFSET" (milliseconds, 5 a step)
  Calibrate = 14,        // "CALIBRATE"
  Controls = 15,         // "CONTROLS"
  KeepPlaying = 16,      // "KEEP PLAYING"
  AbandonRun = 17,       // "QUIT TO TITLE", confirmed
  RestoreDefaults = 18,  // "RESTORE DEFAULTS"
  RenderScale = 19,      // "RENDER SCALE" (AUTO, 100 %, 75 %, 50 %)
  // The rebindable controls of the CONTROLS screen, in their order ("MOVE UP" .. "MENU RIGHT").
  BindFirst = 20,
  BindLast = BindFirst + 11,
};

// The rebindable control of a Bind item, 0 to 11 (the order of input::Control), or none.
std::optional<std::size_t> bound_control(Item item);

// The items of a screen, top to bottom (empty while Playing).
std::span<const Item> items(Screen screen);

// The row of `item` on the screen, 0 when the screen does not show it.
std::size_t row_of(Screen screen, Item item);

// The item's label as shown in the menus: "START RUN", "RESUME", ... "QUIT".
std::string_view label(Item item);

// Whether the item is a slider (MUSIC, EFFECTS, SCREEN SHAKE), and its value in `settings`.
bool is_slider(Item item);
float slider_value(Item item, const settings::Settings& settings);

// Milliseconds an AUDIO OFFSET step moves.
inline constexpr int kAudioOffsetStep = 5;

// One step of a setting: MUSIC, EFFECTS and SCREEN SHAKE move by 0.1 x direction (-1 or +1), clamped to
// 0..1; FULLSCREEN, REDUCE FLASHING and ASSIST toggle (direction ignored); AUDIO OFFSET moves by 5 ms x
// direction within its range; RENDER SCALE steps through AUTO, 100 %, 75 % and 50 %, wrapping; other
// items change nothing. Applying the result to the
// audio and the window is the caller's business.
void adjust(Item item, settings::Settings& settings, int direction);

}  // namespace menu
