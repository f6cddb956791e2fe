// The playfield's layers on a recording canvas: batching by look, the boss's rage rings, the ship's blink.

#include <gtest/gtest.h>

#include <cmath>

#include "../../hud/text_boxes.h"
#include "canvas/recording_canvas.h"
#include "game/render/ground_draw.h"
#include "game/render/playfield.h"
#include "game/render/shapes.h"
#include "hud/hud.h"

namespace game::draw {
namespace {

using canvas::RecordingCanvas;
using canvas::Verb;
using hud::Rgba;

std::size_t count_verbs(const canvas::Path& p, Verb v) {
  std::size_t n = 0;
  for (Verb x : p.verbs()) n += x == v;
  return n;
}

TEST(Shapes, WobblyPolygonRunsThroughEdgeMidpoints) {
  canvas::Path p;
  wobbly_polygon(p, 10, 20, 8, 4, 0.0f, 0.0f, 2.0f);
  ASSERT_EQ(p.verbs().size(), 6u);  // move, four curves, close
  EXPECT_EQ(p.verbs()[0], Verb::MoveTo);
  EXPECT_EQ(count_verbs(p, Verb::QuadTo), 4u);
  EXPECT_EQ(p.verbs()[5], Verb::Close);
  const auto c = p.coords();
  // Corners at angles 0, 90, 180, 270 degrees; the path starts between the last corner and the first.
  EXPECT_NEAR(c[0], (10 + 4) * 2.0f, 1e-4);
  EXPECT_NEAR(c[1], (20 - 4) * 2.0f, 1e-4);
  // The first curve's control point is the first corner (x + R, y).
  EXPECT_NEAR(c[2], 18 * 2.0f, 1e-4);
  EXPECT_NEAR(c[3], 20 * 2.0f, 1e-4);
}

TEST(Shapes, BodyIsARimUnderAGradientAndGlowFades) {
  RecordingCanvas rec;
  polygon_body(rec, 0, 0, 12, 6, 0, 0, 1, {80, 220, 240, 255});
  ASSERT_EQ(rec.fills().size(), 2u);
  EXPECT_EQ(rec.fills()[0]->paint.inner, (Rgba{44, 121, 132, 255}.color()));
  EXPECT_EQ(rec.fills()[1]->paint.kind, canvas::PaintKind::Linear);
  EXPECT_EQ(rec.fills()[1]->paint.inner, (Rgba{100, 255, 255, 255}.color()));  // x 1.25, capped
  EXPECT_FLOAT_EQ(rec.fills()[1]->paint.start_y, 0.85f * 12);

  rec.clear();
  glow(rec, 5, 5, 40, 1.5f, {255, 60, 110, 90});
  ASSERT_EQ(rec.fills().size(), 1u);
  const auto& paint = rec.fills()[0]->paint;
  EXPECT_EQ(paint.kind, canvas::PaintKind::Radial);
  EXPECT_FLOAT_EQ(paint.inner_radius, 6.0f);
  EXPECT_FLOAT_EQ(paint.outer_radius, 60.0f);
  EXPECT_EQ(paint.outer.a, 0.0f);
}

TEST(Particles, OneFillPerColourAndAlphaInOrderOfFirstAppearance) {
  const canvas::Color red{0.9f, 0.2f, 0.2f, 1}, white{1, 1, 1, 1};
  std::vector<Particle> ps = {
      {red, {0, 0}, {}, 0.45f}, {white, {5, 5}, {}, 0.45f}, {red, {9, 9}, {}, 0.44f},
      {red, {1, 2}, {}, 0.45f}, {red, {3, 3}, {}, 0.0f},  // faded out: drawn in no fill
  };
  RecordingCanvas rec;
  draw_particles(rec, ps, 1.0f);
  ASSERT_EQ(rec.fills().size(), 2u);
  EXPECT_EQ(count_verbs(rec.fills()[0]->path, Verb::Ellipse), 3u);
  EXPECT_EQ(rec.fills()[0]->paint.inner, (Rgba{229, 51, 51, 255}.color()));
  EXPECT_EQ(count_verbs(rec.fills()[1]->path, Verb::Ellipse), 1u);

  // Alpha comes in sixths of the particle life.
  rec.clear();
  draw_particles(rec, std::vector<Particle>{{white, {}, {}, 0.225f}}, 1.0f);
  ASSERT_EQ(rec.fills().size(), 1u);
  EXPECT_EQ(rec.fills()[0]->paint.inner, (Rgba{255, 255, 255, 127}.color()));
}

TEST(Actors, EnemiesShotsAndBulletsArePassesByLookNotByObject) {
  std::vector<Enemy> enemies;
  for (int i = 0; i < 30; ++i)
    enemies.push_back(Enemy{{float(i), 0}, {}, 0, 0, 0, 1, i % 2 ? Kind::Gunner : Kind::Drifter});
  RecordingCanvas rec;
  draw_enemies(rec, enemies, 0.1f, 1.0f);
  ASSERT_EQ(rec.fills().size(), 6u);  // rim, body, highlight for kind 0, then for kind 3
  EXPECT_EQ(rec.fills()[0]->paint.inner, (Rgba{126, 33, 38, 255}.color()));
  EXPECT_EQ(rec.fills()[3]->paint.inner, (Rgba{77, 55, 134, 255}.color()));
  EXPECT_EQ(rec.fills()[5]->paint.inner, (Rgba{182, 130, 255, 255}.color()));  // x 1.3, capped
  EXPECT_EQ(count_verbs(rec.fills()[0]->path, Verb::MoveTo), 15u);

  std::vector<EnemyBullet> bullets(600);
  for (std::size_t i = 0; i < bullets.size(); ++i) {
    bullets[i].pos = {float(i % 40) * 20 - 400, float(i / 40) * 20 - 300};
    bullets[i].homing = i % 3 == 0 ? 1.0f : 0.0f;
    bullets[i].grazed = i % 5 == 0;
  }
  rec.clear();
  draw_enemy_bullets(rec, bullets, 1.0f);
  ASSERT_EQ(rec.fills().size(), 6u);
  EXPECT_FLOAT_EQ(rec.fills()[0]->paint.inner.a, 80.0f / 255);   // grazed outer first
  EXPECT_FLOAT_EQ(rec.fills()[3]->paint.inner.a, 255.0f / 255);  // homing inner

  std::vector<Bullet> shots = {{{0, 0}, {0, -780}, 0}, {{10, 0}, {0, -780}, 0}, {{0, 50}, {0, -620}, 3}};
  rec.clear();
  draw_shots(rec, shots, 1.0f);
  ASSERT_EQ(rec.strokes().size(), 3u);  // grade 0 core; grade 3 glow and core
  EXPECT_FLOAT_EQ(rec.strokes()[0]->paint.line_width, 4.0f);
  EXPECT_EQ(rec.strokes()[0]->paint.cap, canvas::LineCap::Round);
  const auto c = rec.strokes()[0]->path.coords();
  EXPECT_FLOAT_EQ(c[1], 7.2f);  // from +L behind (y grows downward, the shot flies up)
  EXPECT_FLOAT_EQ(c[3], -7.2f);
  EXPECT_NEAR(rec.strokes()[1]->paint.line_width, 2.4f * 4 * 3.1f, 1e-4);
}

TEST(Actors, RingsGrowAndFade) {
  std::vector<Ring> rings = {{{0, 0}, 0.4f, 0.8f, RingKind::Large}, {{0, 0}, -0.1f, 0.5f, RingKind::Small}};
  RecordingCanvas rec;
  draw_rings(rec, rings, 1.0f);
  ASSERT_EQ(rec.strokes().size(), 1u);  // the delayed ring is not drawn yet
  EXPECT_FLOAT_EQ(rec.strokes()[0]->path.coords()[2], 20 + 0.5f * 430);
  EXPECT_EQ(rec.strokes()[0]->paint.inner, (Rgba{220, 235, 255, 90}.color()));
}

int rage_rings(float hp, float max) {
  RecordingCanvas rec;
  BossLook boss;
  boss.state = BossState::Fighting;
  boss.hp = hp;
  boss.hp_max = max;
  draw_boss(rec, boss, 1.0f);
  int n = 0;
  for (const auto* s : rec.strokes())
    n += s->paint.inner.r == 1.0f && std::abs(s->paint.inner.g - 90.0f / 255) < 1e-6;
  return n;
}

TEST(Boss, RageRingsByRemainingHealth) {
  EXPECT_EQ(rage_rings(75, 75), 1);
  EXPECT_EQ(rage_rings(51, 75), 1);
  EXPECT_EQ(rage_rings(50, 75), 2);  // exactly 2/3 is not above it
  EXPECT_EQ(rage_rings(49, 75), 2);
  EXPECT_EQ(rage_rings(50, 100), 2);
  EXPECT_EQ(rage_rings(20, 100), 3);
  EXPECT_EQ(rage_rings(0, 0), 3);
}

TEST(Boss, BarsWhileFightingAndPatienceAfterThreeSeconds) {
  BossLook boss;
  boss.state = BossState::Fighting;
  boss.pos = {100, -200};
  boss.hp = 30;
  boss.hp_max = 60;
  RecordingCanvas rec;
  draw_boss(rec, boss, 1.0f);
  const std::size_t fighting_fills = rec.fills().size();
  // glow, rim, body, health background, health fill
  ASSERT_EQ(fighting_fills, 5u);
  const auto c = rec.fills()[4]->path.coords();
  EXPECT_FLOAT_EQ(c[0], 56.0f);
  EXPECT_FLOAT_EQ(c[1], -258.0f);
  EXPECT_FLOAT_EQ(c[2] - c[0], 44.0f);

  boss.idle = 10.0f;
  rec.clear();
  draw_boss(rec, boss, 1.0f);
  ASSERT_EQ(rec.fills().size(), 7u);
  EXPECT_FLOAT_EQ(rec.fills()[6]->path.coords()[1], -266.0f);
  EXPECT_FLOAT_EQ(rec.fills()[6]->path.coords()[2] - rec.fills()[6]->path.coords()[0], 88.0f * 0.5f);

  boss.state = BossState::Leaving;
  rec.clear();
  draw_boss(rec, boss, 1.0f);
  EXPECT_EQ(rec.fills().size(), 3u);  // no bars once it leaves
  boss.state = BossState::None;
  rec.clear();
  draw_boss(rec, boss, 1.0f);
  EXPECT_TRUE(rec.ops().empty());
}

// The boss sweeps from x = -376 to 376 at y = -220, under both of the HUD's top panels at the ends. Its
// bars slide along above it but never run under a line of the HUD's text, on any part of the sweep.
TEST(Boss, BarsStayClearOfTheHudText) {
  RecordingCanvas fonts;
  ASSERT_TRUE(hud::load_font(fonts));
  hud::State busy;
  busy.score = 99999999;
  busy.best = 99999999;
  busy.multiplier = 8;
  busy.lives = 5;
  busy.to_next_life = 12345;
  busy.power = 1;
  busy.power_needed = 350;
  busy.section = "BRIDGE";
  busy.next_route = "BRIDGE";
  RecordingCanvas hud_rec;
  hud::render(hud_rec, {480, 360}, 1.0f, busy);
  const auto texts = hud::testing::text_boxes(hud_rec, 1.0f);
  ASSERT_GT(texts.size(), 15u);
  const Rgba bar_looks[] = {{60, 60, 80, 200}, {230, 90, 110, 255}, {60, 60, 80, 160}, {140, 200, 120, 230}};

  BossLook boss;
  boss.state = BossState::Fighting;
  boss.hp = boss.hp_max = 75;
  boss.idle = 10;  // the patience bar shows too
  for (float x = -376; x <= 376; x += 4) {
    boss.pos = {x, -220};
    RecordingCanvas rec;
    draw_boss(rec, boss, 1.0f, hud::panels());
    int bars = 0;
    for (const auto* f : rec.fills()) {
      bool is_bar = false;
      for (const Rgba& look : bar_looks) is_bar |= f->paint.inner == look.color();
      if (!is_bar) continue;
      ++bars;
      const auto bar = hud::testing::bounds_of(f->path);
      EXPECT_GE(bar.left, -480.0f);
      EXPECT_LE(bar.right, 480.0f);
      for (const auto& t : texts)
        EXPECT_FALSE(bar.intersects(t)) << "boss at " << x << " over '" << t.text << "'";
    }
    EXPECT_EQ(bars, 4) << x;
    if (std::abs(x) <= 200) {  // clear of the panels: right above the boss
      EXPECT_FLOAT_EQ(hud::testing::bounds_of(rec.fills().back()->path).left, x - 44) << x;
    }
  }
}

TEST(Boss, CoverOfARectangleRisesAsItsReachComesNear) {
  const hud::Rect area{-466, -346, -284, -72};
  BossLook boss;
  EXPECT_EQ(boss_cover(boss, area), 0.0f) << "no boss";
  boss.state = BossState::Fighting;
  boss.pos = {-376, -220};  // right under the area
  EXPECT_EQ(boss_cover(boss, area), 1.0f);
  boss.pos = {-284 + kBossReach + 12, -220};  // half way through the fade
  EXPECT_NEAR(boss_cover(boss, area), 0.5f, 1e-4);
  boss.pos = {0, -220};
  EXPECT_EQ(boss_cover(boss, area), 0.0f);
}

TEST(Ship, BlinksWhileInvulnerableAndIsNeverDrawnWhenGone) {
  struct Case {
    float invulnerable;
    bool gone;
    bool drawn;
  } cases[] = {
      {0.0f, false, true},   {0.05f, false, true},  // 12 x 0.05 = 0.6 -> 0, even
      {0.1f, false, false},                         // 1.2 -> 1, odd
      {0.2f, false, true},                          // 2.4 -> 2
      {1.45f, false, false},                        // 17.4 -> 17
      {0.0f, true, false},
  };
  for (const Case& c : cases) {
    ShipLook ship;
    ship.invulnerable = c.invulnerable;
    ship.gone = c.gone;
    RecordingCanvas rec;
    draw_ship(rec, ship, 1.0f);
    EXPECT_EQ(!rec.ops().empty(), c.drawn) << "invulnerable " << c.invulnerable << " gone " << c.gone;
  }
}

// REDUCE FLASHING: over four seconds of protection the ship blinks no faster than 2 Hz (it changes at
// most 4 times a second), where it blinks at 6 Hz otherwise; a hit boss keeps its colour.
TEST(Ship, CalmLooksFlickerNoFasterThanThreeHertz) {
  for (const bool calm : {false, true}) {
    int changes = 0;
    bool was = true;
    for (int frame = 0; frame <= 4 * 60; ++frame) {
      ShipLook ship;
      ship.invulnerable = 4.0f - static_cast<float>(frame) / 60.0f;
      ship.calm = calm;
      const bool now = ship_visible(ship);
      changes += now != was;
      was = now;
    }
    if (calm) {
      EXPECT_LE(changes, 4 * 4 + 1);
    } else {
      EXPECT_GE(changes, 4 * 12 - 1);
    }
  }
  BossLook boss;
  boss.state = BossState::Fighting;
  boss.hp = boss.hp_max = 75;
  boss.flash = 0.1f;
  boss.calm = true;
  RecordingCanvas calm, flashing;
  draw_boss(calm, boss, 1.0f);
  boss.calm = false;
  draw_boss(flashing, boss, 1.0f);
  const auto has_white = [](const RecordingCanvas& rec) {
    for (const auto* f : rec.fills())
      if (f->paint.inner.r == 1.0f && f->paint.inner.g > 0.85f) return true;
    return false;
  };
  EXPECT_TRUE(has_white(flashing));
  EXPECT_FALSE(has_white(calm));
}

TEST(Ship, PowerRingsFollowTheCharge) {
  ShipLook ship;
  ship.charge = 2.7f;  // levels at 0.9 and 2.0 reached, half way to 3.4
  RecordingCanvas rec;
  draw_ship(rec, ship, 1.0f);
  ASSERT_GE(rec.strokes().size(), 2u);
  EXPECT_EQ(count_verbs(rec.strokes()[0]->path, Verb::Ellipse), 2u);
  EXPECT_FLOAT_EQ(rec.strokes()[1]->path.coords()[2], 20.4f + 10.8f);
  EXPECT_NEAR(rec.strokes()[1]->paint.inner.a * 255, 60.0f, 1.0f);
  // Powered: the brighter glow.
  EXPECT_FLOAT_EQ(rec.fills()[0]->paint.outer_radius, 3.2f * 12);
}

TEST(Backdrop, BeatLinesFallOverFourBeats) {
  Backdrop b;
  b.window = {960, 720};
  b.beat = 8.5f;  // lines of beats 8 (a bar), 7, 6, 5
  RecordingCanvas rec;
  draw_beat_lines(rec, b);
  ASSERT_EQ(rec.strokes().size(), 4u);
  EXPECT_FLOAT_EQ(rec.strokes()[0]->path.coords()[1], 720 * 0.125f - 360);
  EXPECT_FLOAT_EQ(rec.strokes()[0]->paint.line_width, 2.0f);
  EXPECT_FLOAT_EQ(rec.strokes()[1]->paint.line_width, 1.0f);
  EXPECT_FLOAT_EQ(rec.strokes()[3]->path.coords()[1], 720 * (3.5f / 4) - 360);

  b.beat = -2.5f;  // before the first beat of a song: -3 is not a bar, -4 is
  rec.clear();
  draw_beat_lines(rec, b);
  ASSERT_EQ(rec.strokes().size(), 4u);
  EXPECT_FLOAT_EQ(rec.strokes()[1]->paint.line_width, 2.0f);
}

TEST(Ground, SameInputsGiveTheSameGroundAndBatchesAreBounded) {
  std::vector<Mark> marks = {Mark{}, Mark{-40, 1.35f, 0.8f, 0.55f, 1.0f, 1.0f, Decoration::GriddedSquares}};
  RecordingCanvas a, b;
  draw_ground(a, 10000.0f, 0.5f, marks, 1.0f);
  draw_ground(b, 10000.0f, 0.5f, marks, 1.0f);
  ASSERT_EQ(a.ops().size(), b.ops().size());
  for (std::size_t i = 0; i < a.fills().size(); ++i) EXPECT_EQ(a.fills()[i]->path, b.fills()[i]->path);
  // Rows -43..-39: rows below -40 use the newer look, the rest the first one: two batches, each at most
  // 3 fills + 3 x (8 outlines + 1 grid).
  EXPECT_LE(a.draw_count(), 2u * 30u);
  EXPECT_GT(a.strokes().size(), 0u);

  // A row with no segment stays bare.
  std::vector<Mark> high = {Mark{-1000, 1, 1, 1, 1, 1, Decoration::WobblyRings}};
  RecordingCanvas bare;
  draw_ground(bare, 0.0f, 0.0f, high, 1.0f);
  EXPECT_TRUE(bare.ops().empty());
  EXPECT_EQ(mark_for_row(marks, -41), &marks[1]);
  EXPECT_EQ(mark_for_row(marks, -40), &marks[0]);
}

TEST(Ground, DensityPicksTheCellsAndTheFirstCellFollowsTheHash) {
  // Row 0, column 0 hashes to unit(pcg(0)) ~ 0.187: decorated only when the density is above that.
  std::vector<Mark> sparse = {Mark{INT32_MAX, 1, 1, 1, 0.18f, 1, Decoration::WobblyRings}};
  std::vector<Mark> full = {Mark{INT32_MAX, 1, 1, 1, 1.0f, 1, Decoration::WobblyRings}};
  RecordingCanvas a, b;
  // Scroll -485 puts rows 0 to 4 on screen (top row floor(125 / 250) = 0).
  draw_ground(a, -485.0f, 0, sparse, 1);
  draw_ground(b, -485.0f, 0, full, 1);
  std::size_t moves_a = 0, moves_b = 0;
  for (const auto* f : a.fills()) moves_a += count_verbs(f->path, Verb::MoveTo);
  for (const auto* f : b.fills()) moves_b += count_verbs(f->path, Verb::MoveTo);
  EXPECT_EQ(moves_b, 25u);  // every cell of the five rows
  EXPECT_LT(moves_a, moves_b);
}

}  // namespace
}  // namespace game::draw
