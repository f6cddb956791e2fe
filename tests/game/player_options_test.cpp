// What a player chooses and is told: the fire button's true words, the CONTROLS screen, ASSIST, the grace
// after a pause, the name entry that Escape declines, and BEST from the saved table.
#include <fstream>

#include "game/run/run.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

using input::Control;
using input::KeyCode;

class PlayerOptionsTest : public GameTest {
 protected:
  // Plays `seconds` with the fire button held or released, the ship out of harm's way.
  void play(float seconds, bool firing) {
    if (firing) press(KeyCode::Space);
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      game.ship.invulnerable = 10;
      game.world.enemies.clear();
      frame();
    }
    if (firing) release(KeyCode::Space);
  }
  std::string bridge_reason() {
    set_subtitle("VERSE");
    frame();
    set_subtitle("BRIDGE");
    frame();
    return game.run.route_banner ? game.run.route_banner->reason : "";
  }
  // The ship is hit on its last life with `score` points.
  void lose_last_life(std::uint32_t score) {
    game.run.score = score;
    game.ship.lives = 1;
    game.ship.invulnerable = 0;
    game.world.enemy_bullets.push_back(EnemyBullet{game.ship.pos, {0, 0}, 0, true});
    frame();
  }
  void open_controls() {
    game.mode = menu::Screen::Settings;
    game.menu_cursor = menu::row_of(menu::Screen::Settings, menu::Item::Controls);
    tap(KeyCode::Enter);
    ASSERT_EQ(game.mode, menu::Screen::Controls);
  }
  // Moves the CONTROLS cursor to `control`, asks to rebind it and presses `key`.
  void rebind(Control control, KeyCode key) {
    game.menu_cursor = static_cast<std::size_t>(control);
    tap(KeyCode::Enter);
    ASSERT_EQ(game.capturing, control);
    tap(key);
  }
};

// The HOLDING FIRE meter, the bridge's reason and the quiet style follow the fire button, not the kills.
TEST_F(PlayerOptionsTest, HoldingFireMeansTheButtonWasReleased) {
  start_run(0.5f, "VERSE");
  play(8, true);
  EXPECT_LT(game.run.restraint, 0.1f) << "the meter empties while Fire is held, though nothing was killed";
  EXPECT_LT(game.run.fury, 0.1f);
  EXPECT_EQ(bridge_reason(), "BECAUSE YOUR SHOTS FOUND NOTHING");
  game.run.section_scores = {{"BRIDGE", 300}};
  EXPECT_EQ(run::run_style(game.run), "SCATTERSHOT");

  play(7, false);
  EXPECT_GT(game.run.restraint, 0.85f);
  EXPECT_EQ(bridge_reason(), "BECAUSE YOU HELD YOUR FIRE");
  EXPECT_EQ(run::run_style(game.run), "SCATTERSHOT") << "the run as a whole held Fire down";
  play(10, false);
  EXPECT_EQ(run::run_style(game.run), "PACIFIST");
  game.run.act = 1;
  game.run.bosses_spared = 1;
  EXPECT_EQ(run::run_style(game.run), "PACIFIST");
}

TEST_F(PlayerOptionsTest, ControlsAreReboundSwappedRestoredAndKept) {
  open_controls();
  rebind(Control::Fire, KeyCode::KeyZ);
  EXPECT_EQ(game.layout[Control::Fire].keys, std::vector{KeyCode::KeyZ});
  EXPECT_EQ(game.controls_message, "FIRE IS NOW Z");
  EXPECT_EQ(game.settings.keys.at("fire"), std::vector<std::string>{"KeyZ"}) << "kept for saving";
  EXPECT_EQ(game.settings.keys.size(), 1u) << "only what differs from the defaults";

  rebind(Control::Focus, KeyCode::KeyZ);  // Z was FIRE's: FIRE takes FOCUS's keys
  EXPECT_EQ(game.controls_message, "Z WAS ON FIRE: SWAPPED");
  EXPECT_EQ(game.layout[Control::Fire].keys,
            (std::vector{KeyCode::ShiftLeft, KeyCode::ShiftRight, KeyCode::KeyK}));

  game.menu_cursor = static_cast<std::size_t>(Control::Pause);
  tap(KeyCode::Enter);
  tap(KeyCode::Escape);  // cancels: PAUSE keeps Escape and the screen stays
  EXPECT_FALSE(game.capturing);
  EXPECT_EQ(game.mode, menu::Screen::Controls);
  EXPECT_EQ(game.layout[Control::Pause].keys, (std::vector{KeyCode::Escape, KeyCode::KeyP}));

  rebind(Control::Fire, KeyCode::F11);
  EXPECT_EQ(game.controls_message, "F11 IS KEPT FOR THE GAME");

  // A new game given these settings plays with them.
  const settings::Settings saved = game.settings;
  game.settings = {};
  game.apply_settings();
  EXPECT_EQ(game.layout, input::default_layout());
  game.settings = saved;
  game.apply_settings();
  EXPECT_EQ(game.layout[Control::Focus].keys, std::vector{KeyCode::KeyZ});
  start_run();
  press(KeyCode::KeyZ);
  frame();
  EXPECT_GT(game.ship.focus, 0.0f) << "Z focuses now";
  press(KeyCode::Space);
  frames(3);
  EXPECT_TRUE(game.world.bullets.empty()) << "Space no longer fires";
  release(KeyCode::Space);

  game.mode = menu::Screen::Controls;
  game.menu_cursor = menu::row_of(menu::Screen::Controls, menu::Item::RestoreDefaults);
  tap(KeyCode::Enter);
  EXPECT_EQ(game.layout, input::default_layout());
  EXPECT_TRUE(game.settings.keys.empty());
  tap(KeyCode::Escape);
  EXPECT_EQ(game.mode, menu::Screen::Settings);
  EXPECT_EQ(game.menu_cursor, menu::row_of(menu::Screen::Settings, menu::Item::Controls));
}

// Unknown names in a hand-edited file are passed over; what is known still applies.
TEST_F(PlayerOptionsTest, BadNamesInTheSettingsAreIgnored) {
  game.settings.keys = {{"fire", {"KeyQ", "Blorp", "F11"}}, {"jump", {"Space"}}};
  game.settings.buttons = {{"fire", {"Nope"}}};
  game.apply_settings();
  EXPECT_EQ(game.layout[Control::Fire].keys, std::vector{KeyCode::KeyQ});
  EXPECT_TRUE(game.layout[Control::Fire].buttons.empty());
}

TEST_F(PlayerOptionsTest, AssistGivesMoreLivesAndLongerProtectionAndMarksTheRow) {
  game.settings.assist = true;
  start_run();
  EXPECT_EQ(game.ship.lives, 8u);
  EXPECT_EQ(game.ship.invulnerable, 4.0f);
  game.settings.assist = false;  // changed during the run: the run keeps its rules
  lose_last_life(500);
  ASSERT_TRUE(game.name_entry);
  game.type_text("ADA");
  tap(KeyCode::Enter);
  ASSERT_EQ(game.scores.entries().size(), 1u);
  EXPECT_TRUE(game.scores.entries()[0].assisted);
  std::ifstream file(dir() / "lumarel" / "scores");
  std::string line;
  std::getline(file, line);
  EXPECT_EQ(line, "500\tADA\tMETRONOME\tassist");
  EXPECT_EQ(scores::Table::load_from(dir() / "lumarel" / "scores").entries()[0], game.scores.entries()[0]);
  start_run();
  EXPECT_EQ(game.ship.lives, 3u);
}

TEST_F(PlayerOptionsTest, ResumeGivesASecondOfGrace) {
  start_run();
  game.ship.invulnerable = 0;
  tap(KeyCode::Escape);
  ASSERT_EQ(game.mode, menu::Screen::Paused);
  tap(KeyCode::Escape);
  ASSERT_EQ(game.mode, menu::Screen::Playing);
  game.world.enemy_bullets.push_back(EnemyBullet{game.ship.pos, {0, 0}, 0, true});
  frames(50);
  EXPECT_EQ(game.ship.lives, 3u) << "no hit within the grace";
  game.world.enemy_bullets.push_back(EnemyBullet{game.ship.pos, {0, 0}, 0, true});
  frames(15);
  EXPECT_EQ(game.ship.lives, 2u) << "the grace is over after a second";
}

TEST_F(PlayerOptionsTest, EscapeDeclinesTheNameEntry) {
  start_run();
  lose_last_life(300);
  ASSERT_TRUE(game.name_entry);
  game.type_text("BO");
  tap(KeyCode::Escape);
  EXPECT_FALSE(game.name_entry);
  EXPECT_EQ(game.run.outcome, Outcome::GameOver) << "the end screen stays, now offering restart or title";
  EXPECT_TRUE(game.scores.entries().empty());
  EXPECT_FALSE(std::filesystem::exists(dir() / "lumarel" / "scores")) << "nothing saved";
  tap(KeyCode::Escape);
  EXPECT_EQ(game.mode, menu::Screen::Title);
}

TEST_F(PlayerOptionsTest, ABotsRunEndsWithoutANameEntry) {
  game.name_entry_offered = false;
  start_run();
  lose_last_life(300);
  EXPECT_EQ(game.run.outcome, Outcome::GameOver);
  EXPECT_FALSE(game.name_entry);
}

TEST(PlayerOptions, BestIsTheSavedTablesBestFromTheStart) {
  const auto dir = fresh_directory();
  std::filesystem::create_directories(dir / "lumarel");
  std::ofstream(dir / "lumarel" / "scores") << "1200\tADA\tRUSHER\n900\tBOB\tPACIFIST\n";
  Game game(test_services(dir / "lumarel" / "scores"));
  EXPECT_EQ(game.best, 1200u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game::testing
