/*
 * Fixed tables map each screen to its rows and each item to its label.
 */
#include "game/menu.h"

#include <array>

namespace game {

std::span<const MenuItem> menu_rows(Mode mode) {
  using enum MenuItem;
  // The arrays are static because the returned span only points at them and must outlive the call.
  static constexpr std::array kTitle = {StartRun, HowToPlay, Settings, Quit};
  static constexpr std::array kPaused = {Resume, HowToPlay, Settings, QuitToTitle};
  static constexpr std::array kSettings = {Music, Effects, ScreenShake, Fullscreen, Back};
  static constexpr std::array kHowToPlay = {Back};
  switch (mode) {
    case Mode::Title:
      return kTitle;
    case Mode::Paused:
      return kPaused;
    case Mode::Settings:
      return kSettings;
    case Mode::HowToPlay:
      return kHowToPlay;
    case Mode::Playing:
      break;
  }
  return {};
}

std::string_view menu_label(MenuItem item) {
  // Indexed by the enum's value, so the order must follow MenuItem: Back is 8 and finds "BACK".
  // Values past the end yield an empty label.
  static constexpr std::array<std::string_view, 11> kLabels = {
      "START RUN",    "RESUME",     "HOW TO PLAY", "SETTINGS",      "MUSIC", "EFFECTS",
      "SCREEN SHAKE", "FULLSCREEN", "BACK",        "QUIT TO TITLE", "QUIT"};
  const auto index = static_cast<std::size_t>(item);
  return index < kLabels.size() ? kLabels[index] : std::string_view{};
}

}  // namespace game
