// Ship, shots, enemies and collisions, driven frame by frame.
#include <algorithm>
#include <cmath>

#include "game/combat/combat.h"
#include "game_fixture.h"

namespace game::testing {
namespace {

using input::KeyCode;

Enemy enemy_at(Kind kind, Vec2 pos) {
  const KindInfo& info = kind_info(kind);
  return Enemy{pos, {0, 0}, 0, 0.371f * pos.x, pos.x, info.hp, kind, true};
}

class CombatTest : public GameTest {
 protected:
  // The subtitle decides which section the score is booked to, which the ring test at the end
  // reads.
  void SetUp() override { start_run(0.5f, "LUMAREL"); }
};

// Both Gunners are in reach of the shot, so their order in the list decides: the first drops from
// 3 to 2 and the shot is used up.
TEST_F(CombatTest, AShotDamagesOnlyTheFirstOfTwoOverlappingEnemies) {
  game.world.enemies = {enemy_at(Kind::Gunner, {0, -100}), enemy_at(Kind::Gunner, {2, -100})};
  game.world.bullets = {Bullet{{0, -100}, {0, 0}, 0}};
  combat::resolve_shots(game.world, game.boss, game.events);
  ASSERT_EQ(game.world.enemies.size(), 2u);
  EXPECT_EQ(game.world.enemies[0].hp, 2);
  EXPECT_EQ(game.world.enemies[1].hp, 3);
  EXPECT_TRUE(game.world.bullets.empty());
}

// Both shots near x 0 are in reach of the Drifter. The first kills it, and the second must ignore
// the dead entry and take the Gunner from 3 to 2. A single Destroyed event shows that the kill was
// not counted twice.
TEST_F(CombatTest, ASecondShotPassesAnEnemyAlreadyKilledThisFrame) {
  game.world.enemies = {enemy_at(Kind::Drifter, {0, -100}), enemy_at(Kind::Gunner, {5, -100}),
                        enemy_at(Kind::Drifter, {300, -100})};
  game.world.bullets = {Bullet{{0, -100}, {0, 0}, 0}, Bullet{{1, -100}, {0, 0}, 0},
                        Bullet{{-200, 0}, {0, 0}, 0}};
  combat::resolve_shots(game.world, game.boss, game.events);
  ASSERT_EQ(std::ranges::count(game.events, EventKind::Destroyed, &Event::kind), 1);
  ASSERT_EQ(game.world.enemies.size(), 2u) << "the killed Drifter is removed, order kept";
  EXPECT_EQ(game.world.enemies[0].kind, Kind::Gunner);
  EXPECT_EQ(game.world.enemies[0].hp, 2) << "the second shot went on to the Gunner";
  EXPECT_EQ(game.world.enemies[1].pos.x, 300);
  ASSERT_EQ(game.world.bullets.size(), 1u) << "a shot that hits nothing stays";
  EXPECT_EQ(game.world.bullets[0].pos.x, -200);
}

// One uncharged shot kills a Drifter, so the x of the survivor tells which of the two shots
// missed.
TEST_F(CombatTest, ShotReachIsStrict) {
  // A Drifter's body is 14 and a spread shot's radius 1: the reach is 18.
  game.world.enemies = {enemy_at(Kind::Drifter, {0, 0}), enemy_at(Kind::Drifter, {100, 0})};
  game.world.bullets = {Bullet{{18, 0}, {0, 0}, 0}, Bullet{{100, 17.99f}, {0, 0}, 0}};
  combat::resolve_shots(game.world, game.boss, game.events);
  ASSERT_EQ(game.world.enemies.size(), 1u);
  EXPECT_EQ(game.world.enemies[0].pos.x, 0) << "exactly at the reach is a miss";
}

TEST_F(CombatTest, ALevelThreeChargedShotKillsAGunnerOutright) {
  game.world.enemies = {enemy_at(Kind::Gunner, {0, -100})};
  game.world.bullets = {Bullet{{0, -100}, {0, 0}, 3}};
  combat::resolve_shots(game.world, game.boss, game.events);
  EXPECT_TRUE(game.world.enemies.empty());
  // The parentheses around Bullet are needed: the preprocessor would split the macro's arguments
  // at the commas inside the braces.
  EXPECT_EQ((Bullet{{}, {}, 0}).damage(), 1u);
  EXPECT_EQ((Bullet{{}, {}, 2}).damage(), 12u);
  EXPECT_EQ((Bullet{{}, {}, 7}).damage(), 25u);
}

TEST_F(CombatTest, HoldingFireNeverChargesAndAReleaseChargesTheNextPress) {
  press(KeyCode::Space);
  frames(120);
  EXPECT_EQ(game.ship.charge, 0.0f);
  for (const Bullet& b : game.world.bullets) EXPECT_EQ(b.level, 0);
  release(KeyCode::Space);
  frames(56);  // just over 0.9 s of release
  EXPECT_EQ(combat::charge_level(game.ship.charge), 1u);
  EXPECT_FALSE(game.world.rings.empty()) << "a charge tick pulses a small ring";
  // Shots from the two seconds of holding may still be in flight, so they are cleared to let the
  // count below cover the new press alone.
  game.world.bullets.clear();
  press(KeyCode::Space);
  frame();
  ASSERT_EQ(game.world.bullets.size(), 1u);
  EXPECT_EQ(game.world.bullets[0].level, 1)
      << "the first press after charging fires a charged shot, not a spread";
  EXPECT_EQ(game.world.bullets[0].vel, (Vec2{0, -620}));
}

TEST_F(CombatTest, SpreadLanesFollowKills) {
  press(KeyCode::Space);
  game.run.kills = 29;
  frame();
  EXPECT_EQ(game.world.bullets.size(), 1u);
  game.world.bullets.clear();
  game.run.kills = 30;
  // Without this reset the next frame could still be waiting out the previous volley. The bullets
  // are cleared for a similar reason, so each count is one volley: 1 lane at 29 kills, 3 at 30, 7
  // at 400.
  game.ship.cooldown = 0;
  frame();
  EXPECT_EQ(game.world.bullets.size(), 3u);
  game.world.bullets.clear();
  game.run.kills = 400;
  game.ship.cooldown = 0;
  frame();
  ASSERT_EQ(game.world.bullets.size(), 7u);
  // Lanes fan symmetrically about straight up, 0.13 rad apart.
  EXPECT_NEAR(std::atan2(game.world.bullets[3].vel.y, game.world.bullets[3].vel.x), -M_PI / 2, 1e-5);
  // Index 3 is the middle of the seven lanes. Its neighbour's angle is larger by 0.13, which from
  // -pi/2 means a lean to the right.
  EXPECT_NEAR(std::atan2(game.world.bullets[4].vel.y, game.world.bullets[4].vel.x) -
                  std::atan2(game.world.bullets[3].vel.y, game.world.bullets[3].vel.x),
              0.13, 1e-5);
}

TEST_F(CombatTest, ADiverLocksOnOnceAndKeepsItsLine) {
  game.ship.pos = {0, 240};
  // Starts one unit above y -140. The first step has to carry it over that height, which the
  // ASSERT checks, and the second step then sets the velocity that is compared.
  game.world.enemies = {enemy_at(Kind::Diver, {0, -141})};
  game.world.enemies[0].grazed = true;
  combat::move_enemies(game, kDt);
  ASSERT_GE(game.world.enemies[0].pos.y, -140);
  combat::move_enemies(game, kDt);
  EXPECT_EQ(game.world.enemies[0].vel, (Vec2{0, 340})) << "locked onto the ship straight below";
  game.ship.pos = {300, 240};
  for (int i = 0; i < 30; ++i) combat::move_enemies(game, kDt);
  EXPECT_EQ(game.world.enemies[0].pos.x, 0) << "the ship moved; the Diver keeps its straight line";
}

TEST_F(CombatTest, WeaverVolleysLeaveDownward) {
  game.world.enemies = {enemy_at(Kind::Weaver, {0, -300})};
  // Runs beats until the first volley appears, so the test doesn't depend on which beat that is;
  // the limit of 40 ends the loop if none comes.
  for (int beat = 0; beat < 40 && game.world.enemy_bullets.empty(); ++beat) combat::enemy_volleys(game, beat);
  ASSERT_EQ(game.world.enemy_bullets.size(), 2u);
  for (const EnemyBullet& b : game.world.enemy_bullets) {
    // The two components are 150 * sin(0.6) and 150 * cos(0.6): a speed of 150 at 0.6 rad from
    // straight down. The absolute value accepts either side.
    EXPECT_NEAR(std::abs(b.vel.x), 84.696f, 1e-3);
    EXPECT_NEAR(b.vel.y, 123.800f, 1e-3);
  }
}

TEST_F(CombatTest, GunnersFireEverySecondBeatAlternatingHomingAndFan) {
  game.world.enemies = {enemy_at(Kind::Gunner, {0, -150})};
  game.world.enemies[0].phase = 0;  // salt 0
  combat::enemy_volleys(game, 1);
  EXPECT_TRUE(game.world.enemy_bullets.empty()) << "odd beat";
  combat::enemy_volleys(game, 2);
  ASSERT_EQ(game.world.enemy_bullets.size(), 1u);
  EXPECT_EQ(game.world.enemy_bullets[0].homing, 1.0f);
  combat::enemy_volleys(game, 4);
  // The homing bullet from beat 2 is still in the list, so the count is 1 + 3.
  EXPECT_EQ(game.world.enemy_bullets.size(), 4u) << "then a three-bullet fan";
}

// The eight beats include 2 and 4, on which a Gunner with the same phase of 0 fires in the test
// above, so it is the height of only 59 that keeps this one silent.
TEST_F(CombatTest, OnlyEnemiesWellAboveTheShipFire) {
  game.ship.pos = {0, 0};
  game.world.enemies = {enemy_at(Kind::Gunner, {0, -59})};
  for (int beat = 0; beat < 8; ++beat) combat::enemy_volleys(game, beat);
  EXPECT_TRUE(game.world.enemy_bullets.empty());
}

// The bullet flies right, at angle 0, while the ship is straight below, at pi/2. One frame may
// turn it by 3.5 / 60, about 0.058 rad, far short of the full quarter turn.
TEST_F(CombatTest, HomingBulletsTurnAtABoundedRateAndKeepTheirSpeed) {
  game.ship.pos = {0, 300};
  game.world.enemy_bullets = {EnemyBullet{{0, 0}, {190, 0}, 1.0f, true}};
  combat::move_enemy_bullets(game, kDt);
  const EnemyBullet& b = game.world.enemy_bullets[0];
  EXPECT_NEAR(b.vel.length(), 190, 1e-3);
  EXPECT_NEAR(std::atan2(b.vel.y, b.vel.x), 3.5f * kDt, 1e-5);
}

TEST_F(CombatTest, ShipCollisionsAreStrict) {
  game.ship.pos = {0, 0};
  game.world.enemies = {enemy_at(Kind::Drifter, {26, 0})};
  EXPECT_FALSE(combat::ship_collides(game.world, game.boss, game.ship.pos)) << "exactly 26 away: no hit";
  game.world.enemies[0].pos.x = 25.99f;
  EXPECT_TRUE(combat::ship_collides(game.world, game.boss, game.ship.pos));
  // The Drifter at 25.99 would still collide and hide the result for the bullet, whose own reach
  // is 11.
  game.world.enemies.clear();
  game.world.enemy_bullets = {EnemyBullet{{0, 11}, {}, 0, true}};
  EXPECT_FALSE(combat::ship_collides(game.world, game.boss, game.ship.pos));
  game.world.enemy_bullets[0].pos.y = 10.9f;
  EXPECT_TRUE(combat::ship_collides(game.world, game.boss, game.ship.pos));
}

TEST_F(CombatTest, AWaveWithBudgetOneNeverSpendsMoreThanADrifter) {
  // Budget 1 at act 0 and early progress; search for a draw that picks a Diver (cost 2).
  game.run.time = 20;  // p = 0.22 > 0.2: Divers possible
  int divers_drawn = 0;
  for (std::uint32_t i = 1; i < 2000 && divers_drawn < 3; ++i) {
    // The multiplier is odd, so modulo 2^32 different values of i give different seeds and none is
    // 0, a state that a xorshift never leaves.
    const std::uint32_t seed = i * 2654435761u;
    game.rng = seed;
    if (combat::roll_kind(game) != Kind::Diver) continue;
    ++divers_drawn;
    // roll_kind has advanced the generator. Putting the seed back makes spawn_wave start from the
    // very state that drew a Diver, which costs 2 and doesn't fit a budget of 1.
    game.rng = seed;
    game.world.enemies.clear();
    combat::spawn_wave(game);
    ASSERT_EQ(game.world.enemies.size(), 1u);
    EXPECT_EQ(game.world.enemies[0].kind, Kind::Drifter);
    EXPECT_EQ(game.world.enemies[0].pos.y, -374);
  }
  // Without this check the test would pass even if the search never found a Diver and the loop's
  // assertions never ran.
  EXPECT_EQ(divers_drawn, 3);
}

// Only the bullet 30 from the ring's center is cleared. The one 400 away stays, so the score of 2
// is the price of a single bullet.
TEST_F(CombatTest, LargeRingsClearBulletsForTwoPointsEach) {
  game.world.rings = {Ring{{0, 0}, 0.1f, 0.8f, RingKind::Large}};
  game.world.enemy_bullets = {EnemyBullet{{30, 0}, {}, 0, true}, EnemyBullet{{400, 0}, {}, 0, true}};
  combat::update_rings(game, kDt, true);
  EXPECT_EQ(game.world.enemy_bullets.size(), 1u);
  EXPECT_EQ(game.run.score, 2u);
  EXPECT_EQ(game.run.section_scores.at("VERSE"), 2u) << "LUMAREL books to VERSE";
}

TEST(RandomUnit, IsAThirtyTwoBitXorshift) {
  // Has to equal the state a new Game starts with, since the test repeats its first draw by hand.
  std::uint32_t x = 0x5eed1337u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  auto dir = fresh_directory();
  Game game(test_services(dir / "scores"));
  // Dropping 8 bits leaves 24, which a float holds exactly. The largest result is 16777215 /
  // 16777216, so 1 is never reached.
  EXPECT_EQ(game.random_unit(), static_cast<float>(x >> 8) / 16777216.0f);
  EXPECT_EQ(game.rng, x);
  // This test doesn't use the fixture, so it removes its directory itself.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace game::testing
