// What the music hears: the input the frame step hands the director, and the slow-down and tape-stop
// curves that the game clock and the music's playback speed share.
#include "game/run/speed_curves.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

TEST(SpeedCurves, SlowDownFollowsItsCurve) {
  SpeedCurves c;
  EXPECT_EQ(c.factor(), 1.0f);
  c.start_slow_down();
  EXPECT_NEAR(c.factor(), 0.55f, 1e-6f);
  c.tick(0.55f);  // half way: 0.55 + 0.45 * 0.25
  EXPECT_NEAR(c.factor(), 0.6625f, 1e-5f);
  c.tick(1.0f);
  EXPECT_EQ(c.slow_timer(), 0.0f);
  EXPECT_EQ(c.factor(), 1.0f);
}

TEST(SpeedCurves, TapeStopRunsDownAndStopsTheMusicAtItsFloor) {
  SpeedCurves c;
  c.start_slow_down();
  c.start_tape_stop();
  EXPECT_EQ(c.factor(), 1.0f);
  c.tick(0.8f);  // half way: (1/2)^2, and the slow-down waits
  EXPECT_NEAR(c.factor(), 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(c.slow_timer(), 1.1f);
  EXPECT_FALSE(c.music_stopped());
  c.tick(0.4f);  // (0.4/1.6)^2 = 0.0625, just above the floor
  EXPECT_FALSE(c.music_stopped());
  c.tick(0.01f);
  EXPECT_TRUE(c.music_stopped());
}

TEST_F(GameTest, TheDirectorHearsTheRunAsItStands) {
  start_run();
  game.ship.lives = 1;
  game.run.heat = 0.4f;
  game.run.key_offset = -2;
  game.boss.state = BossState::Fighting;
  game.run.act = 1;
  frame();
  const audio::MusicInput& in = game.audio.input();
  EXPECT_EQ(in.dread, 1.0f);
  EXPECT_EQ(in.boss, 2u) << "the act number of the boss";
  EXPECT_EQ(in.act, 2u);
  EXPECT_EQ(in.key_offset, -2.0f);
  EXPECT_EQ(in, game.music_input()) << "the input is built from the game's own state";
  EXPECT_EQ(game.audio.parameters().at("dread"), 1.0f);

  game.run.speed_curves.start_slow_down();
  frame();
  EXPECT_NEAR(game.audio.input().speed, game.clocks.pace * game.time_scale(), 1e-6f)
      << "the music runs at the game clock's pace";
}

}  // namespace
}  // namespace game::testing
