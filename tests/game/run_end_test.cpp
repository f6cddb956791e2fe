// The end of a run: game over, restart on a fresh press of Fire, name entry and the score table.
#include <fstream>
#include <sstream>

#include "game_fixture.h"

namespace game::testing {
namespace {

using input::KeyCode;

// Starts from a run that has just ended through the game's own hit handling, not by setting the
// outcome, so that everything that goes with a game over has happened too.
class RunEndTest : public GameTest {
 protected:
  // The ship is hit with its last life left.
  void lose_last_life(std::uint32_t score) {
    start_run();
    game.run.score = score;
    game.ship.lives = 1;
    // A new run begins with 1.5 s of invulnerability, which would let the bullet below pass
    // without a hit.
    game.ship.invulnerable = 0;
    // Placed on the ship with no velocity, so it still touches the ship when the frame moves
    // things.
    game.world.enemy_bullets.push_back(EnemyBullet{game.ship.pos, {0, 0}, 0, true});
    frame();
    ASSERT_EQ(game.run.outcome, Outcome::GameOver);
  }
};

TEST_F(RunEndTest, HeldFireNeverRestartsUntilReleased) {
  // Pressed before the last hit, so Fire is already down when the run ends.
  press(KeyCode::Space);
  lose_last_life(0);
  EXPECT_FALSE(game.name_entry) << "a score of 0 starts no name entry";
  frames(30);
  EXPECT_EQ(game.run.outcome, Outcome::GameOver) << "Fire held through the game over does not restart";
  release(KeyCode::Space);
  // This frame lets the game notice the release and set fire_released; only then does the next
  // press count as a fresh one.
  frame();
  EXPECT_TRUE(game.fire_released);
  press(KeyCode::Space);
  frame();
  EXPECT_EQ(game.run.outcome, Outcome::Running);
  EXPECT_EQ(game.ship.lives, 3u);
}

TEST_F(RunEndTest, GameOverStartsTheTapeStopAndKeepsTheBest) {
  lose_last_life(700);
  EXPECT_EQ(game.best, 700u);
  EXPECT_TRUE(game.run.speed_curves.tape_stopping());
  EXPECT_LT(game.time_scale(), 1.0f);
  // An empty name and no name entry are different states: the optional must hold a value, and that
  // value starts out empty.
  ASSERT_TRUE(game.name_entry);
  EXPECT_EQ(*game.name_entry, "");
}

TEST_F(RunEndTest, NameTextKeepsLettersDigitsAndSpacesUpperCased) {
  lose_last_life(300);
  game.type_text("a 1!");
  EXPECT_EQ(*game.name_entry, "A 1");
  // Three characters are already there, so seven more fit: B, C, D, F, G, H and I. The é takes no
  // place, and j and k are dropped for lack of room.
  game.type_text("bcdéfghijk");
  EXPECT_EQ(*game.name_entry, "A 1BCDFGHI") << "non-ASCII skipped, at most 10 characters";
  game.type_text("z");
  EXPECT_EQ(game.name_entry->size(), 10u) << "an eleventh character is ignored";
  press(KeyCode::Backspace);
  EXPECT_EQ(*game.name_entry, "A 1BCDFGH");
}

TEST_F(RunEndTest, KeysWhileTypingNeverReachTheControls) {
  lose_last_life(300);
  press(KeyCode::Space);
  // Neither key may act as a control while a name is typed: Fire must not read as held, and the
  // music volume must stay at 0.25.
  press(KeyCode::Equal);
  frame();
  EXPECT_FALSE(game.held(input::Action::Fire));
  EXPECT_FLOAT_EQ(game.settings.music_volume, 0.25f);
  EXPECT_FALSE(game.fire_released) << "while a name is typed Fire is not counted as released";
}

TEST_F(RunEndTest, KeysHeldFromPlayTypeNothingIntoTheName) {
  press(KeyCode::Space);  // Fire held through the last hit
  press(KeyCode::KeyA);
  lose_last_life(300);
  for (int i = 0; i < 12; ++i) {  // the system's key repeat of the held keys, each with its text
    game.handle_key(KeyCode::Space, true, true);
    game.type_text(" ");
    game.handle_key(KeyCode::KeyA, true, true);
    game.type_text("a");
  }
  EXPECT_EQ(*game.name_entry, "");
  // The repeat flag is left out here, so ignoring flagged repeats is not enough: the key has to
  // stay blocked until it is released.
  game.handle_key(KeyCode::KeyA, true);  // a held key that sends a fresh press still types nothing
  game.type_text("a");
  EXPECT_EQ(*game.name_entry, "");
  release(KeyCode::KeyA);
  // After its release A types again. The three strokes give ADA, and the two Backspaces below cut
  // that to A.
  for (const auto& [key, text] :
       {std::pair{KeyCode::KeyA, "a"}, {KeyCode::KeyD, "d"}, {KeyCode::KeyA, "a"}}) {
    press(key);
    game.type_text(text);
    release(key);
  }
  press(KeyCode::Backspace);
  game.handle_key(KeyCode::Backspace, true, true);  // Backspace may repeat
  EXPECT_EQ(*game.name_entry, "A");
  // No press comes with this text, so there is no held key to block it, and it brings the name
  // back to ADA.
  game.type_text("da");  // text without a key press (an input method) is typed
  press(KeyCode::Enter);
  ASSERT_EQ(game.scores.size(), 1u);
  EXPECT_EQ(game.scores[0].name, "ADA");
}

TEST_F(RunEndTest, EnterSavesTheRowAndHighlightsIt) {
  lose_last_life(300);
  game.type_text("ada");
  press(KeyCode::NumpadEnter);
  EXPECT_FALSE(game.name_entry);
  // The highlight is the index of the new row in the table, 0 as it is the only one.
  ASSERT_EQ(game.highlight, std::optional<std::size_t>(0));
  ASSERT_EQ(game.scores.size(), 1u);
  EXPECT_EQ(game.scores[0].name, "ADA");
  EXPECT_EQ(game.scores[0].score, 300u);
  EXPECT_EQ(game.scores[0].style, "METRONOME");

  // The file is read while the game still exists, so the row has to be written on Enter and not at
  // shutdown. A row is score, name and style, separated by tabs and ended by a newline.
  std::ifstream file(dir() / "lumarel" / "scores");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "300\tADA\tMETRONOME\n");
}

TEST_F(RunEndTest, EnterWithAnEmptyNameStillSubmits) {
  lose_last_life(50);
  press(KeyCode::Enter);
  EXPECT_FALSE(game.name_entry);
  ASSERT_EQ(game.scores.size(), 1u);
  // An empty name is stored as ANON, so the row never has a blank field.
  EXPECT_EQ(game.scores[0].name, "ANON");
}

TEST_F(RunEndTest, PauseAfterTheRunGoesToTheTitleWithAnEmptyRun) {
  // A score of 0 opens no name entry, so Escape goes to the game and not to the text field.
  lose_last_life(0);
  game.world.particles.push_back(Particle{});
  tap(KeyCode::Escape);
  EXPECT_EQ(game.mode, menu::Screen::Title);
  // Leaving for the title also sets up a new run; otherwise the title would still carry the
  // finished run's outcome and its particles.
  EXPECT_EQ(game.run.outcome, Outcome::Running);
  EXPECT_TRUE(game.world.particles.empty());
  EXPECT_EQ(game.ship.lives, 3u);
}

TEST_F(RunEndTest, RestartResetsTheRunAndKeepsWhatOutlivesIt) {
  start_run();
  game.run.score = 1234;
  game.best = 2000;
  game.run.kills = 200;
  game.run.act = 2;
  game.run.seen.insert("RUSH0");
  game.run.section_scores["RUSH"] = 5;
  game.run.section = "RUSH";
  game.ship.focus = 0.5f;
  game.clocks.time = 12;
  game.clocks.last_kill_beat = 40;
  // Changed in the settings only, not in the audio, so the last check shows that restart itself
  // applies it.
  game.settings.music_volume = 0.7f;
  // Moves the generator away from its seed; without this draw, a restart that seeded it again
  // could go unnoticed.
  game.random_unit();
  const std::uint32_t rng = game.rng;
  game.restart();
  EXPECT_EQ(game.run.score, 0u);
  EXPECT_EQ(game.run.kills, 0u);
  EXPECT_EQ(game.run.act, 0u);
  EXPECT_TRUE(game.run.seen.empty());
  EXPECT_TRUE(game.run.section_scores.empty());
  EXPECT_TRUE(game.run.section.empty());
  EXPECT_EQ(game.ship.pos, (Vec2{0, 240}));
  EXPECT_EQ(game.ship.invulnerable, 1.5f);
  EXPECT_EQ(game.run.last_beat, -1);
  EXPECT_EQ(game.run.cue_beat, -0.05f);
  EXPECT_EQ(game.best, 2000u);
  EXPECT_EQ(game.rng, rng) << "the generator is seeded once, never by restart";
  // Focus and the clocks belong to the session, not the run, so restart leaves them as they are.
  EXPECT_EQ(game.ship.focus, 0.5f);
  EXPECT_EQ(game.clocks.time, 12.0f);
  EXPECT_EQ(game.clocks.last_kill_beat, 40.0f);
  EXPECT_FLOAT_EQ(game.audio.music_volume(), 0.7f) << "volumes are applied after the music restarts";
}

}  // namespace
}  // namespace game::testing
