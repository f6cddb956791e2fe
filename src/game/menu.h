// Screens, outcomes and menu rows: which items each screen shows, and what they are called.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace game {

// The current screen.
enum class Mode : std::uint8_t { Title = 0, Playing = 1, Paused = 2, Settings = 3, HowToPlay = 4 };

// How the current run stands.
enum class Outcome : std::uint8_t {
  Running = 0,
  Victory = 1,   // all three bosses finished; the epilogue is running
  GameOver = 2,  // no lives left
  Finished = 3,  // the epilogue is over
};

// Menu items; the value is the item id.
enum class MenuItem : std::uint8_t {
  StartRun = 0,     // "START RUN"
  Resume = 1,       // "RESUME"
  HowToPlay = 2,    // "HOW TO PLAY"
  Settings = 3,     // "SETTINGS"
  Music = 4,        // "MUSIC" (slider, music_volume)
  Effects = 5,      // "EFFECTS" (slider, effects_volume)
  ScreenShake = 6,  // "SCREEN SHAKE" (slider, screen_shake)
  Fullscreen = 7,   // "FULLSCREEN" (toggle)
  Back = 8,         // "BACK"
  QuitToTitle = 9,  // "QUIT TO TITLE"
  Quit = 10,        // "QUIT"
};

// The rows of a screen, top to bottom; empty while Playing.
std::span<const MenuItem> menu_rows(Mode mode);

// The item's label as shown in the menus, e.g. "START RUN".
std::string_view menu_label(MenuItem item);

}  // namespace game
