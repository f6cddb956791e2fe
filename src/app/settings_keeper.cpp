#include "app/settings_keeper.h"

#include <algorithm>
#include <cstdio>

namespace app {

SettingsKeeper::SettingsKeeper(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  settings::Loaded loaded = settings::load(*file_);
  saved_ = loaded.settings;
  // A file that exists but could not be read (no permission, a FIFO or a device in its place, far too
  // large) is not replaced: what it holds, if anything, is the person's, and a save would lose it.
  const bool unreadable =
      std::any_of(loaded.problems.begin(), loaded.problems.end(),
                  [](const settings::Error& e) { return e.kind == settings::Error::Kind::Read; });
  if (!loaded.problems.empty()) {
    std::fprintf(stderr, "%s%s\n", settings::describe(*file_, loaded.problems, loaded.unlisted).c_str(),
                 unreadable ? "; the file is left as it is" : "");
  }
  if (unreadable) file_.reset();
}

void SettingsKeeper::apply_to(game::Game& game, std::optional<bool> fullscreen_for_this_start) {
  game.settings = saved_;
  game.settings.fullscreen = fullscreen_for_this_start.value_or(saved_.fullscreen);
  game.apply_settings();
  start_fullscreen_ = game.settings.fullscreen;
  fullscreen_switched_ = false;
  last_mode_ = game.mode;
}

void SettingsKeeper::after_step(const game::Game& game) {
  // Stays set once noticed, even if the player switches back.
  if (game.settings.fullscreen != start_fullscreen_) fullscreen_switched_ = true;
  const bool left_settings = last_mode_ == menu::Screen::Settings && game.mode != menu::Screen::Settings;
  last_mode_ = game.mode;
  if (left_settings) save(game);
}

settings::Settings SettingsKeeper::settings_of(const game::Game& game) const {
  settings::Settings kept = game.settings;
  // Started with --fullscreen over a saved false and never switched, the game holds true but false
  // is kept.
  if (!fullscreen_switched_) kept.fullscreen = saved_.fullscreen;
  return kept;
}

void SettingsKeeper::save(const game::Game& game) {
  if (!file_) return;
  const settings::Settings now = settings_of(game);
  // Compared as the file would hold them: a volume stepped up and back down may differ in its last bits.
  if (settings::format(now) == settings::format(saved_)) return;
  if (auto saved = settings::save(*file_, now); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().message().c_str());
    return;
  }
  // Updated only after a successful write, so a failed save is tried again at the next call.
  saved_ = now;
}

}  // namespace app
