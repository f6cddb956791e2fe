// The saved settings in a running game: loaded at start, saved when the player leaves the settings screen
// and at exit, and only when something changed. Real files in a temporary directory, real key presses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/settings_keeper.h"
#include "game/game_fixture.h"

#include "../support/files.h"

namespace app {
namespace {

using input::KeyCode;
namespace fs = std::filesystem;
using lumarel::testing::read_file;
using lumarel::testing::write_file;

class SettingsKeeperTest : public game::testing::GameTest {
 protected:
  // One frame of the shell with a key tapped before it, and the keeper watching after the step.
  void tap_watched(SettingsKeeper& keeper, KeyCode key) {
    tap(key);
    keeper.after_step(game);
  }
  fs::path file() const { return dir() / "config" / "lumarel" / "settings"; }
};

TEST_F(SettingsKeeperTest, SavedSettingsGoIntoTheGameAndItsAudio) {
  write_file(file(), "music_volume = 0.6\neffects_volume = 0.4\nscreen_shake = 0.3\nfullscreen = on\n");
  SettingsKeeper keeper(file());
  keeper.apply_to(game, std::nullopt);
  EXPECT_FLOAT_EQ(game.settings.music_volume, 0.6f);
  EXPECT_FLOAT_EQ(game.settings.effects_volume, 0.4f);
  EXPECT_FLOAT_EQ(game.settings.screen_shake, 0.3f);
  EXPECT_TRUE(game.settings.fullscreen);
  EXPECT_FLOAT_EQ(game.audio.music_volume(), 0.6f);
  EXPECT_FLOAT_EQ(game.audio.effects_volume(), 0.4f);
}

TEST_F(SettingsKeeperTest, LeavingTheSettingsScreenSavesWhatChanged) {
  SettingsKeeper keeper(file());  // no file yet: a first start
  keeper.apply_to(game, std::nullopt);
  tap_watched(keeper, KeyCode::ArrowDown);
  tap_watched(keeper, KeyCode::ArrowDown);
  tap_watched(keeper, KeyCode::Enter);  // SETTINGS
  ASSERT_EQ(game.mode, menu::Screen::Settings);
  tap_watched(keeper, KeyCode::ArrowRight);  // MUSIC +0.1
  tap_watched(keeper, KeyCode::ArrowDown);
  tap_watched(keeper, KeyCode::ArrowLeft);  // EFFECTS -0.1
  EXPECT_FALSE(fs::exists(file())) << "nothing is written while the player is still choosing";
  tap_watched(keeper, KeyCode::Escape);
  ASSERT_EQ(game.mode, menu::Screen::Title);
  EXPECT_EQ(read_file(file()), settings::format({0.35f, 0.15f, 1.0f, false}));

  // Volumes changed in play with + and - are saved at exit.
  game.handle_key(KeyCode::Equal, true);
  game.handle_key(KeyCode::Equal, false);
  keeper.save(game);
  EXPECT_EQ(read_file(file()), settings::format({0.4f, 0.2f, 1.0f, false}));
}

TEST_F(SettingsKeeperTest, AnUntouchedFileIsNeverRewritten) {
  // Even a damaged file stays as the person wrote it until a setting changes.
  const std::string text = "# mine\nmusic_volume = 0.5\nvolume is loud\n";
  write_file(file(), text);
  ::testing::internal::CaptureStderr();
  SettingsKeeper keeper(file());
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      file().string() +
          ":3: expected 'name = value': 'volume is loud'; using the defaults for what could not be read\n");
  keeper.apply_to(game, std::nullopt);
  tap_watched(keeper, KeyCode::ArrowDown);
  tap_watched(keeper, KeyCode::ArrowDown);
  tap_watched(keeper, KeyCode::Enter);   // SETTINGS
  tap_watched(keeper, KeyCode::Escape);  // and out, nothing changed
  keeper.save(game);
  EXPECT_EQ(read_file(file()), text);
}

TEST_F(SettingsKeeperTest, FullscreenFromTheCommandLineIsForThisStartOnly) {
  write_file(file(), settings::format({0.5f, 0.5f, 1.0f, true}));
  SettingsKeeper keeper(file());
  keeper.apply_to(game, false);  // --windowed
  EXPECT_FALSE(game.settings.fullscreen);
  game.settings.music_volume = 0.7f;
  keeper.save(game);
  EXPECT_EQ(read_file(file()), settings::format({0.7f, 0.5f, 1.0f, true}))
      << "the saved fullscreen setting survives a windowed start";

  // Switching fullscreen (F11, as the shell does it) and back is the player's choice: it is kept.
  game.settings.fullscreen = true;
  keeper.after_step(game);
  game.settings.fullscreen = false;
  keeper.after_step(game);
  keeper.save(game);
  EXPECT_EQ(read_file(file()), settings::format({0.7f, 0.5f, 1.0f, false}));
}

TEST_F(SettingsKeeperTest, ASaveThatFailsIsOneLineAndPlayGoesOn) {
  write_file(dir() / "blocked", "");  // the config directory is a plain file
  SettingsKeeper keeper(dir() / "blocked" / "lumarel" / "settings");
  keeper.apply_to(game, std::nullopt);
  game.settings.screen_shake = 0.5f;
  ::testing::internal::CaptureStderr();
  keeper.save(game);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot create the settings directory: Not a directory\n");

  // The file exists but cannot be read (here a loop of symbolic links, which a save's rename would
  // replace): it is never replaced, and that is said once.
  const fs::path loop = dir() / "loop" / "settings";
  fs::create_directories(loop.parent_path());
  fs::create_symlink(loop, loop);
  ::testing::internal::CaptureStderr();
  SettingsKeeper unreadable(loop);
  unreadable.apply_to(game, std::nullopt);
  game.settings.screen_shake = 0.5f;
  unreadable.save(game);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Cannot read the settings file '" + loop.string() +
          "': Too many levels of symbolic links; using the defaults for what could not be read; the file is "
          "left as it is\n");
  EXPECT_TRUE(fs::is_symlink(loop));
  EXPECT_EQ(std::distance(fs::directory_iterator(loop.parent_path()), fs::directory_iterator()), 1)
      << "nothing written beside it";

  SettingsKeeper nowhere(std::nullopt);  // no home directory: the defaults, never saved
  nowhere.apply_to(game, std::nullopt);
  EXPECT_FLOAT_EQ(game.settings.screen_shake, 1.0f);
  game.settings.screen_shake = 0.5f;
  ::testing::internal::CaptureStderr();
  nowhere.save(game);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace app
