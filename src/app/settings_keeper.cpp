#include "app/settings_keeper.h"

#include <cstdio>

namespace app {

SettingsKeeper::SettingsKeeper(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  settings::Loaded loaded = settings::load(*file_);
  saved_ = loaded.settings;
  if (!loaded.problems.empty()) {
    std::fprintf(stderr, "%s\n", settings::describe(*file_, loaded.problems).c_str());
  }
}

void SettingsKeeper::apply_to(game::Game& game, std::optional<bool> fullscreen_for_this_start) {
  game.music_volume = saved_.music_volume;
  game.effects_volume = saved_.effects_volume;
  game.screen_shake = saved_.screen_shake;
  game.fullscreen = fullscreen_for_this_start.value_or(saved_.fullscreen);
  game.apply_volumes();
  start_fullscreen_ = game.fullscreen;
  fullscreen_switched_ = false;
  last_mode_ = game.mode;
}

void SettingsKeeper::after_step(const game::Game& game) {
  if (game.fullscreen != start_fullscreen_) fullscreen_switched_ = true;
  const bool left_settings = last_mode_ == game::Mode::Settings && game.mode != game::Mode::Settings;
  last_mode_ = game.mode;
  if (left_settings) save(game);
}

settings::Settings SettingsKeeper::settings_of(const game::Game& game) const {
  return settings::Settings{game.music_volume, game.effects_volume, game.screen_shake,
                            fullscreen_switched_ ? game.fullscreen : saved_.fullscreen};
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
  saved_ = now;
}

}  // namespace app
