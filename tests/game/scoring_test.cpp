// Scoring: chains on beats, grazes and their rewards, milestones, the hit and its costs.
#include "game/combat/combat.h"
#include "game/run/run.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

// The tests call the rule functions in run and combat directly instead of running whole frames:
// each sets the beat and the state it needs, makes the calls, then reads the score, chain, lives
// or world. Every test starts at beat 0.5 with no subtitle.
class ScoringTest : public GameTest {
 protected:
  void SetUp() override { start_run(0.5f, std::nullopt); }

  // One kill recorded this frame, at the current beat.
  void kill_one() {
    // Assigning replaces the whole list, so events left by an earlier kill are not counted a
    // second time.
    game.events = {Event(EventKind::Destroyed, {0, 0}, kind_info(Kind::Drifter).colour)};
    run::kill_effects(game);
  }
};

TEST_F(ScoringTest, KillsOnEveryBeatChainUpToEight) {
  std::vector<std::uint32_t> worth;
  for (int beat = 0; beat < 10; ++beat) {
    set_beat(static_cast<float>(beat) + 0.5f);
    const std::uint32_t before = game.run.score;
    kill_one();
    worth.push_back(game.run.score - before);
  }
  // A kill is worth 16 times the chain including itself, with the factor capped at 8: the third
  // gives 16 × 3 = 48, the eighth 128. The chain itself counts on past the cap, to 10.
  EXPECT_EQ(worth, (std::vector<std::uint32_t>{16, 32, 48, 64, 80, 96, 112, 128, 128, 128}));
  EXPECT_EQ(game.run.chain, 10u);
  EXPECT_NEAR(game.run.fury, 1.0f, 1e-6);
}

TEST_F(ScoringTest, AChainTimesOutAfterTwoBeatsAndRestarts) {
  kill_one();
  kill_one();
  EXPECT_EQ(game.run.chain, 2u);
  // Both kills fell on beat 0.5, so 2.5 is exactly two beats later and 2.6 is just past the limit.
  set_beat(2.5f);
  run::chain_timeout(game);
  EXPECT_EQ(game.run.chain, 2u) << "exactly two beats later the chain still runs";
  set_beat(2.6f);
  run::chain_timeout(game);
  EXPECT_EQ(game.run.chain, 0u);
  const std::uint32_t before = game.run.score;
  kill_one();
  EXPECT_EQ(game.run.score - before, 16u);
}

TEST_F(ScoringTest, AfterAJumpBackTheNextKillStillChains) {
  set_beat(40);
  kill_one();
  // The beat now lies 37 before the last kill. That negative gap must not count as a timeout.
  set_beat(3);
  run::chain_timeout(game);
  EXPECT_EQ(game.run.chain, 1u);
  kill_one();
  EXPECT_EQ(game.run.chain, 2u);
}

TEST_F(ScoringTest, AGrazeKeepsARunningChainAliveButStartsNone) {
  set_beat(0);
  kill_one();
  set_beat(1.9f);
  const Vec2 pos{0, 0};
  combat::register_grazes(game, std::span(&pos, 1));
  EXPECT_EQ(game.clocks.last_kill_beat, 1.9f);
  set_beat(3.5f);  // 3.5 beats after the kill, 1.6 after the graze
  run::chain_timeout(game);
  EXPECT_EQ(game.run.chain, 1u);
  const std::uint32_t before = game.run.score;
  combat::register_grazes(game, std::span(&pos, 1));
  EXPECT_EQ(game.run.score - before, 4u) << "a graze in a chain of 1 is worth 4 × 1";

  // The last kill beat still holds 3.5 from the graze just above, so a graze at beat 10 that wrote
  // to it would show.
  game.run.chain = 0;
  set_beat(10);
  combat::register_grazes(game, std::span(&pos, 1));
  EXPECT_EQ(game.run.chain, 0u);
  EXPECT_EQ(game.clocks.last_kill_beat, 3.5f) << "no chain running: the graze does not touch the kill beat";
}

TEST_F(ScoringTest, TenGrazesInOneFrameGiveOneRewardAndRaiseTheGoal) {
  // Ten grazes meet the first goal of 10 exactly: the count returns to 0, the goal rises to 20 and
  // a life is added. With no chain running each graze is still worth 4, hence 40 points.
  const std::vector<Vec2> grazed(10, Vec2{0, 0});
  combat::register_grazes(game, grazed);
  EXPECT_EQ(game.ship.lives, 4u);
  EXPECT_EQ(game.run.grazes, 0u);
  EXPECT_EQ(game.run.graze_goal, 20u);
  EXPECT_EQ(game.run.score, 40u);
  EXPECT_EQ(game.run.line, "The near misses add up. Take a life.");
  EXPECT_EQ(game.run.risk, 1.0f);
  EXPECT_FLOAT_EQ(game.run.graze_flash, 0.2f);
  ASSERT_EQ(game.world.rings.size(), 1u);
  EXPECT_EQ(game.world.rings[0].kind, RingKind::Large);
  EXPECT_EQ(game.world.particles.size(), 10u);
}

TEST_F(ScoringTest, AtFiveLivesAGrazeRewardGivesPointsInstead) {
  game.ship.lives = 5;
  // The tenth graze reaches the goal: 4 points for the graze itself, and 256 in place of the life.
  game.run.grazes = 9;
  const Vec2 pos{};
  combat::register_grazes(game, std::span(&pos, 1));
  EXPECT_EQ(game.ship.lives, 5u);
  EXPECT_EQ(game.run.score, 4u + 256u);
  EXPECT_EQ(game.run.line, "The near misses add up. Take the points.");
}

TEST_F(ScoringTest, EnemiesAreGrazedOnceAndBulletsWithinFifty) {
  // With the ship at the origin and a step of 0, the coordinates below are the distances tested.
  // The second pass over the enemies must not count the same one again.
  game.ship.pos = {0, 0};
  game.world.enemies = {Enemy{{58, 0}, {}, 0, 0, 58, 1, Kind::Drifter, false}};
  game.world.enemy_bullets = {EnemyBullet{{0, 49.9f}, {}, 0, false}, EnemyBullet{{0, -50}, {}, 0, false}};
  combat::move_enemies(game, 0);
  combat::move_enemies(game, 0);
  combat::move_enemy_bullets(game, 0);
  EXPECT_EQ(game.run.grazes, 2u) << "one enemy once, one bullet; the bullet exactly 50 away is not grazed";
}

TEST_F(ScoringTest, MilestonesGrowFurtherApart) {
  std::vector<std::uint32_t> passed_at;
  for (int i = 0; i < 400 && passed_at.size() < 3; ++i) {
    // The test never calls chain_timeout, so the kill itself has to start a new chain after the
    // ten-beat gap.
    set_beat(static_cast<float>(i) * 10);  // no chains: every kill is worth 16
    const std::uint32_t milestones = game.run.milestones;
    kill_one();
    if (game.run.milestones != milestones) passed_at.push_back(game.run.score);
  }
  // Each gap is 512 wider than the one before. At 16 a kill the third milestone, 3072, takes 192
  // kills, well within the loop's 400.
  EXPECT_EQ(passed_at, (std::vector<std::uint32_t>{512, 512 + 1024, 512 + 1024 + 1536}));
}

TEST_F(ScoringTest, LaneLevelsRiseWithKillsAndNarrate) {
  // The thirtieth kill opens the third lane.
  game.run.kills = 29;
  kill_one();
  EXPECT_EQ(game.run.line, "The gun opens up. Three lanes.");
}

// A kill's events stand in the order its stingers are asked: the lanes it opens before it, the milestone it
// passes after it, all at its position.
TEST_F(ScoringTest, AKillGivesOneKillEventBetweenItsLanesAndItsMilestone) {
  const Vec2 at{40, -120};
  // One kill crosses both thresholds: kills go from 29 to 30, and the score from 500 to 516, past
  // the milestone at 512.
  game.run.kills = 29;
  game.run.score = 500;
  game.events = {Event(EventKind::Destroyed, at, kind_info(Kind::Weaver).colour)};
  run::kill_effects(game);
  EXPECT_EQ(game.events, (std::vector<Event>{Event(EventKind::Destroyed, at, kind_info(Kind::Weaver).colour),
                                             Event(EventKind::LanesOpened, at), Event(EventKind::Kill, at),
                                             Event(EventKind::Milestone, at)}));
  EXPECT_EQ(sound_of(EventKind::Kill).stinger, audio::StingerKind::Kill);
  EXPECT_EQ(sound_of(EventKind::LanesOpened).stinger, audio::StingerKind::Milestone);
}

TEST_F(ScoringTest, AHitCostsALaneLevelTheEnemiesAndALife) {
  // A hit sets the kills back to where the next lower lane level begins: 400 falls to 150 here,
  // and 149 falls to 0 below.
  game.run.kills = 400;
  game.world.enemies = {Enemy{{0, -100}, {}, 0, 0, 0, 1, Kind::Weaver, false}};
  game.world.enemy_bullets = {EnemyBullet{}};
  game.run.score = 90;
  game.run.risk = game.run.fury = 0.5f;
  run::take_hit(game);
  EXPECT_EQ(game.run.kills, 150u) << "7 lanes drop to 5";
  EXPECT_EQ(combat::lane_count(game.run.kills), 5u);
  EXPECT_TRUE(game.world.enemies.empty());
  EXPECT_TRUE(game.world.enemy_bullets.empty());
  EXPECT_EQ(game.world.particles.size(), 10u);
  EXPECT_EQ(game.ship.lives, 2u);
  // The best score is brought up to date at the hit, while lives remain.
  EXPECT_EQ(game.best, 90u);
  EXPECT_EQ(game.run.score, 90u) << "no points for enemies burst by a hit";
  EXPECT_EQ(game.run.risk, 0.0f);
  EXPECT_FLOAT_EQ(game.run.speed_curves.slow_timer(), 1.1f);
  EXPECT_FLOAT_EQ(game.time_scale(), 0.55f);

  game.run.kills = 149;
  // Called again straight away, take_hit still costs a life, from 2 to 1.
  run::take_hit(game);
  EXPECT_EQ(game.run.kills, 0u);
  EXPECT_EQ(game.ship.lives, 1u);
  EXPECT_EQ(game.run.line, "Last life. Even the system holds still.");
}

TEST_F(ScoringTest, PointsWithoutASubtitleGoToVerse) {
  run::award(game, 10);
  set_subtitle("RUSH");
  run::award(game, 3);
  set_subtitle("VERSE II");
  run::award(game, 1);
  // VERSE collects the 10 points scored without a subtitle and the 1 from VERSE II. A section that
  // never scored reads as 0.
  EXPECT_EQ(run::section_score(game.run, "VERSE"), 11u);
  EXPECT_EQ(run::section_score(game.run, "RUSH"), 3u);
  EXPECT_EQ(run::section_score(game.run, "WIRE"), 0u);
  EXPECT_EQ(game.run.score, 14u);
}

}  // namespace
}  // namespace game::testing
