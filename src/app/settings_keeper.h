// Keeps the player's settings across starts (settings module) for the running game.
//
// At start the saved settings go into the game; a --fullscreen or --windowed on the command line sets the
// window for this start only, and the saved fullscreen setting changes only when the player switches
// fullscreen (F11 or the menu). The settings are saved when the player leaves the settings screen and at
// exit, and only when they differ from the file's, so an untouched file (even one with a damaged line) is
// left as the person wrote it.
//
//   SettingsKeeper keeper(settings::path());
//   keeper.apply_to(game, options.fullscreen);
//   shell.on_step([&] { keeper.after_step(game); });
//   shell.run();
//   keeper.save(game);
//
// Problems loading or saving print one line to standard error and are otherwise ignored. A file that exists
// but cannot be read is never replaced: the game plays with the defaults and saves nothing.
// Main thread only.
#pragma once

#include <filesystem>
#include <optional>

#include "game/game.h"
#include "settings/settings.h"

namespace app {

class SettingsKeeper {
 public:
  // Loads the settings from `file`; none: the defaults, never saved.
  explicit SettingsKeeper(std::optional<std::filesystem::path> file);

  // Puts the settings into the game and applies them (volumes, audio offset, controls).
  // `fullscreen_for_this_start`, when given, replaces the saved fullscreen setting in the game without
  // changing the saved one.
  void apply_to(game::Game& game, std::optional<bool> fullscreen_for_this_start);
  // After each game step: notes a switch of fullscreen, and saves when the game has just left the
  // settings screen.
  void after_step(const game::Game& game);
  // Saves the game's settings when they differ from the file's.
  void save(const game::Game& game);

  const settings::Settings& saved() const { return saved_; }

 private:
  settings::Settings settings_of(const game::Game& game) const;

  std::optional<std::filesystem::path> file_;
  settings::Settings saved_;          // what the file holds (the defaults when there is none)
  bool start_fullscreen_ = false;     // the game's fullscreen flag after apply_to
  bool fullscreen_switched_ = false;  // the player has switched fullscreen since the start
  menu::Screen last_mode_ = menu::Screen::Title;
};

}  // namespace app
