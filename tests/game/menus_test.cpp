// Screens and menus: cursor wrap and clamping, sliders clamped to 0..1, where Pause and BACK lead, and what
// stands still behind the pause screen.
#include <tuple>

#include "game_fixture.h"

namespace game::testing {
namespace {

using input::KeyCode;

TEST_F(GameTest, StartsOnTheTitleWithTheDocumentedSettings) {
  EXPECT_EQ(game.mode, menu::Screen::Title);
  EXPECT_EQ(game.menu_cursor, 0u);
  // Other tests here count on these defaults: one 0.1 slider step must land on 0.35, and one 0.05
  // volume-key step on 0.30.
  EXPECT_FLOAT_EQ(game.settings.music_volume, 0.25f);
  EXPECT_FLOAT_EQ(game.settings.effects_volume, 0.25f);
  EXPECT_FLOAT_EQ(game.settings.screen_shake, 1.0f);
  EXPECT_FALSE(game.settings.fullscreen);
  EXPECT_EQ(game.rng, 0x5eed1337u);
  EXPECT_EQ(game.ground.marks.size(), 1u);
}

TEST_F(GameTest, CursorWrapsAtBothEnds) {
  // The title has four rows, 0 to 3: START RUN, HOW TO PLAY, SETTINGS, QUIT. Up from 0 therefore
  // has to land on 3 instead of running below zero.
  tap(KeyCode::ArrowUp);
  EXPECT_EQ(game.menu_cursor, 3u) << "Up on the first row goes to the last (QUIT)";
  tap(KeyCode::ArrowDown);
  EXPECT_EQ(game.menu_cursor, 0u) << "Down on the last row goes to the first";
  tap(KeyCode::KeyS);
  EXPECT_EQ(game.menu_cursor, 1u);
}

TEST_F(GameTest, CursorIsClampedToTheRowsOfTheScreen) {
  // Setting the mode directly leaves the cursor on a row this screen lacks. No key is pressed, so
  // the frame step itself has to pull 3 back to 0.
  game.mode = menu::Screen::HowToPlay;
  game.menu_cursor = 3;
  frame();
  EXPECT_EQ(game.menu_cursor, 0u);
}

TEST_F(GameTest, SlidersStayWithinZeroAndOne) {
  tap(KeyCode::ArrowDown);
  tap(KeyCode::ArrowDown);
  tap(KeyCode::Enter);  // SETTINGS
  ASSERT_EQ(game.mode, menu::Screen::Settings);
  EXPECT_EQ(game.return_mode, menu::Screen::Title);

  // Less than one 0.1 step remains, so the result is the bound itself and can be compared exactly.
  // Unclamped steps below need a tolerance, because 0.1 has no exact float value.
  game.settings.music_volume = 0.05f;
  tap(KeyCode::ArrowLeft);
  EXPECT_EQ(game.settings.music_volume, 0.0f) << "Left at 0.05 gives 0, not -0.05";
  EXPECT_EQ(game.audio.music_volume(), 0.0f);

  game.settings.music_volume = 1.0f;
  tap(KeyCode::ArrowRight);
  EXPECT_EQ(game.settings.music_volume, 1.0f);
  tap(KeyCode::Enter);  // confirm adds 0.1, clamped
  EXPECT_EQ(game.settings.music_volume, 1.0f);

  tap(KeyCode::ArrowDown);  // EFFECTS
  tap(KeyCode::ArrowRight);
  EXPECT_NEAR(game.settings.effects_volume, 0.35f, 1e-6);
  EXPECT_NEAR(game.audio.effects_volume(), 0.35f, 1e-6) << "volumes are applied at once";

  tap(KeyCode::ArrowDown);  // SCREEN SHAKE
  tap(KeyCode::ArrowLeft);
  EXPECT_NEAR(game.settings.screen_shake, 0.9f, 1e-6);

  tap(KeyCode::ArrowDown);  // FULLSCREEN
  tap(KeyCode::ArrowRight);
  EXPECT_TRUE(game.settings.fullscreen);
  tap(KeyCode::Enter);
  EXPECT_FALSE(game.settings.fullscreen);

  // Settings leads back to the screen stored in return_mode, here Title, and the cursor lands on
  // the first row, not on SETTINGS.
  tap(KeyCode::Escape);  // Pause leaves Settings
  EXPECT_EQ(game.mode, menu::Screen::Title);
  EXPECT_EQ(game.menu_cursor, 0u);
}

TEST_F(GameTest, VolumeKeysChangeBothVolumesAndClamp) {
  game.handle_key(KeyCode::Equal, true);
  EXPECT_NEAR(game.settings.music_volume, 0.30f, 1e-6);
  EXPECT_NEAR(game.settings.effects_volume, 0.30f, 1e-6);
  // Every key-down counts, even with no release or frame between them. From 0.30, about six steps
  // of 0.05 reach zero; the remaining presses must leave it there.
  for (int i = 0; i < 30; ++i) game.handle_key(KeyCode::NumpadSubtract, true);
  EXPECT_EQ(game.settings.music_volume, 0.0f);
  EXPECT_EQ(game.audio.music_volume(), 0.0f);
}

TEST_F(GameTest, HowToPlayLeavesByBackOrEscape) {
  // The second pass starts where the first one ended: one Down reaches HOW TO PLAY only if leaving
  // put the cursor back on row 0.
  for (KeyCode leave : {KeyCode::Enter, KeyCode::Escape}) {  // BACK, or Escape as the footer says
    tap(KeyCode::ArrowDown);
    tap(KeyCode::Enter);  // HOW TO PLAY
    ASSERT_EQ(game.mode, menu::Screen::HowToPlay);
    tap(leave);
    EXPECT_EQ(game.mode, menu::Screen::Title);
    EXPECT_EQ(game.menu_cursor, 0u);
  }
}

TEST_F(GameTest, SpaceConfirmsOnTheTitleAndFiresInPlay) {
  tap(KeyCode::Space);
  ASSERT_EQ(game.mode, menu::Screen::Playing);
  // The exact comparison also demands that no protection time has run off when tap returns.
  EXPECT_EQ(game.ship.invulnerable, 1.5f);
  // Unlike tap, press leaves the key down, so the next frame sees Fire held.
  press(KeyCode::Space);
  frame();
  EXPECT_FALSE(game.world.bullets.empty());
}

TEST_F(GameTest, TitleBackdropKeepsMovingButPauseFreezesTheGame) {
  const float spin = game.clocks.spin;
  frames(3);
  EXPECT_GT(game.clocks.spin, spin);

  tap(KeyCode::Enter);  // START RUN
  ASSERT_EQ(game.mode, menu::Screen::Playing);
  // This guarantees that enemies[0] exists for the snapshots below, and gives the pause an actor
  // to hold still.
  game.world.enemies.push_back(Enemy{{0, -300}, {}, 0, 0, 0, 1, Kind::Drifter, false});
  tap(KeyCode::Escape);
  ASSERT_EQ(game.mode, menu::Screen::Paused);

  // Taken only once the game is paused, so any difference later comes from time spent in the
  // menus.
  const auto before =
      std::make_tuple(game.clocks.spin, game.run.time, game.world.enemies[0].pos.y, game.audio.clock());
  tap(KeyCode::ArrowDown);
  tap(KeyCode::ArrowDown);
  tap(KeyCode::Enter);  // SETTINGS from the pause screen
  ASSERT_EQ(game.mode, menu::Screen::Settings);
  tap(KeyCode::ArrowRight);  // MUSIC + 0.1, heard at once
  EXPECT_NEAR(game.audio.music_volume(), 0.35f, 1e-6);
  frames(10);
  const auto after =
      std::make_tuple(game.clocks.spin, game.run.time, game.world.enemies[0].pos.y, game.audio.clock());
  EXPECT_EQ(before, after) << "actors, timers and the music clock stand still while paused";

  // Each Escape goes back one level: Settings returns to the pause screen that opened it, then the
  // pause screen resumes play.
  tap(KeyCode::Escape);
  EXPECT_EQ(game.mode, menu::Screen::Paused);
  tap(KeyCode::Escape);
  EXPECT_EQ(game.mode, menu::Screen::Playing);
}

TEST_F(GameTest, QuitToTitleAsksFirstThenRestartsTheRun) {
  tap(KeyCode::Enter);
  game.run.score = 500;
  // Best is set above the score, so the two can be told apart after the restart: 500 must go and
  // 900 must stay.
  game.best = 900;
  tap(KeyCode::KeyP);
  tap(KeyCode::ArrowDown);
  tap(KeyCode::ArrowDown);
  tap(KeyCode::Enter);  // SETTINGS, opened from the pause screen
  tap(KeyCode::Escape);
  ASSERT_EQ(game.mode, menu::Screen::Paused);
  tap(KeyCode::ArrowUp);  // QUIT TO TITLE
  tap(KeyCode::Enter);
  ASSERT_EQ(game.mode, menu::Screen::ConfirmQuit);
  tap(KeyCode::Enter);  // KEEP PLAYING is selected: a second Enter loses nothing
  EXPECT_EQ(game.mode, menu::Screen::Paused);
  EXPECT_EQ(game.run.score, 500u);
  tap(KeyCode::Enter);  // the cursor came back to QUIT TO TITLE
  ASSERT_EQ(game.mode, menu::Screen::ConfirmQuit);
  tap(KeyCode::Escape);  // Escape keeps the run too
  EXPECT_EQ(game.mode, menu::Screen::Paused);
  // Opens the question a third time, which works only because Escape also left the cursor on QUIT
  // TO TITLE.
  tap(KeyCode::Enter);
  tap(KeyCode::ArrowDown);  // QUIT TO TITLE, confirmed
  tap(KeyCode::Enter);
  EXPECT_EQ(game.mode, menu::Screen::Title);
  // The score is already zero on the title, so the reset belongs to quitting and does not wait for
  // the next START RUN.
  EXPECT_EQ(game.run.score, 0u);
  EXPECT_EQ(game.best, 900u) << "best survives restarts";
  const float spin = game.clocks.spin;
  frame();
  EXPECT_GT(game.clocks.spin, spin) << "the title's backdrop moves again";
  // One Up reaches QUIT by wrapping from row 0, so this also relies on the title opening with its
  // cursor on the first row.
  tap(KeyCode::ArrowUp);
  tap(KeyCode::Enter);  // QUIT
  EXPECT_TRUE(game.quit);
}

}  // namespace
}  // namespace game::testing
