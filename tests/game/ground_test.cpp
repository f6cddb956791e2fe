/*
 * Checks the scrolling ground in two stages: first the pure functions for hash, top row and look,
 * with exact values, then update_ground working on a Ground. Each update moves the distance on,
 * eases the tint towards the current look and, when the look has changed, appends a mark that
 * starts at the top row. Older marks keep the look of rows already on screen, so their order and
 * their limit matter.
 */
#include "game/ground.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GroundHash, KnownValuesAreIntegerExact) {
  EXPECT_EQ(pcg(0), 0x07BB2FE2u);
  // unit divides the low 16 bits by 65535 and ignores the high half, so both 0 and 1 can come out.
  EXPECT_NEAR(unit(pcg(0)), 0x2FE2 / 65535.0, 1e-7);
  EXPECT_NEAR(unit(pcg(0)), 0.18705, 1e-5);
  EXPECT_EQ(unit(0xFFFF0000u), 0.0f);
  EXPECT_EQ(unit(0x0000FFFFu), 1.0f);
}

TEST(GroundRows, TopRowFloorsAndSaturates) {
  // Rounding towards zero would give -1 here; the row must be rounded down.
  EXPECT_EQ(top_row(0.0f), -2);    // -360/250 = -1.44
  EXPECT_EQ(top_row(140.0f), -2);  // -500/250 exactly
  EXPECT_EQ(top_row(140.5f), -3);
  EXPECT_EQ(top_row(-1000.0f), 2);  // 640/250
  // Converting a float that does not fit an int is undefined in C++, so huge distances have to be
  // clamped first.
  EXPECT_EQ(top_row(1e30f), INT32_MIN);
  EXPECT_EQ(top_row(-1e30f), INT32_MAX);
}

TEST(GroundLooks, ActPaletteTimesSectionLook) {
  struct Case {
    std::uint32_t act;
    const char* subtitle;
    float r, g, b, density, scale;
    Decoration kind;
  } cases[] = {
      {0, "", 1.0f, 1.0f, 1.0f, 0.4f, 1.0f, Decoration::WobblyRings},
      {0, "VERSE", 1.0f, 1.0f, 1.0f, 0.4f, 1.0f, Decoration::WobblyRings},
      {0, "RUSH", 1.35f, 0.8f, 0.55f, 0.3f, 0.85f, Decoration::WobblyRings},
      {1, "WIRE", 1.35f * 0.7f, 0.9f * 1.05f, 0.55f * 1.4f, 0.62f, 1.15f, Decoration::Pentagons},
      {2, "BRIDGE", 1.5f * 0.75f, 1.35f * 1.25f, 1.45f * 0.85f, 0.52f, 1.3f, Decoration::GriddedSquares},
      {7, "BOSS", 1.5f * 1.3f, 1.35f * 0.65f, 1.45f * 1.2f, 0.34f, 1.0f, Decoration::GriddedSquares},
      {1, "rush", 1.35f, 0.9f, 0.55f, 0.4f, 1.0f, Decoration::Pentagons},  // subtitles match exactly
  };
  for (const Case& c : cases) {
    // The act gives the base colour and decoration, and the section multiplies the colour and sets
    // density and scale. BRIDGE in act 2 has green 1.35 * 1.25 = 1.6875. Act 7 uses the palette of
    // act 2, and an unknown subtitle leaves the colour alone.
    const GroundTarget t = ground_target(c.act, c.subtitle);
    SCOPED_TRACE(std::string(c.subtitle) + " in act " + std::to_string(c.act));
    EXPECT_FLOAT_EQ(t.r, c.r);
    EXPECT_FLOAT_EQ(t.g, c.g);
    EXPECT_FLOAT_EQ(t.b, c.b);
    EXPECT_FLOAT_EQ(t.density, c.density);
    EXPECT_FLOAT_EQ(t.scale, c.scale);
    EXPECT_EQ(t.kind, c.kind);
  }
}

struct GroundFixture : ::testing::Test {
  // Must stay the first member: the references below bind to its fields, and members are
  // initialized in the order they are declared.
  Ground ground;
  float& distance = ground.distance;
  std::array<float, 3>& tint = ground.tint;
  std::vector<Mark>& marks = ground.marks;
};

TEST_F(GroundFixture, SteadyLookAddsNoSegmentAndScrollsWithHeat) {
  update_ground(1.0f / 60, 0.0f, 0, "VERSE", ground);
  EXPECT_EQ(marks.size(), 1u);
  EXPECT_FLOAT_EQ(distance, 95.0f / 60);
  update_ground(1.0f / 60, 1.0f, 0, "VERSE", ground);
  EXPECT_FLOAT_EQ(distance, 95.0f / 60 + 95.0f * 1.8f / 60);
  EXPECT_EQ(tint, kInitialTint);
}

TEST_F(GroundFixture, SectionChangeAddsOneSegmentAtTheTopRowAndEasesTheTint) {
  distance = 1000.0f;
  update_ground(0.5f, 0.0f, 0, "RUSH", ground);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], initial_mark());  // rows already on screen keep their look
  // The distance is now 1047.5, and -1407.5 / 250 = -5.63 rounds down to row -6.
  EXPECT_EQ(marks[1].row, top_row(distance));
  EXPECT_FLOAT_EQ(marks[1].r, 1.35f);
  EXPECT_FLOAT_EQ(marks[1].density, 0.3f);
  EXPECT_FLOAT_EQ(tint[0], 1.0f + 0.35f * 0.3f);
  EXPECT_FLOAT_EQ(tint[2], 1.0f - 0.45f * 0.3f);
  update_ground(0.5f, 0.0f, 0, "RUSH", ground);
  EXPECT_EQ(marks.size(), 2u);
}

TEST_F(GroundFixture, NinthSegmentDropsTheOldestAndEmptyListRefills) {
  const char* looks[] = {"RUSH", "WIRE", "BRIDGE", "BOSS", "VERSE", "RUSH", "WIRE", "BRIDGE"};
  // Each look differs from the one before, so eight marks join the initial one and the ninth
  // pushes it out.
  for (const char* s : looks) update_ground(0.01f, 0.0f, 0, s, ground);
  ASSERT_EQ(marks.size(), kMaxMarks);
  EXPECT_NE(marks.front().row, INT32_MAX);  // the initial segment dropped out
  EXPECT_FLOAT_EQ(marks.back().density, 0.52f);

  marks.clear();
  update_ground(0.01f, 0.0f, 0, "VERSE", ground);
  EXPECT_EQ(marks.size(), 1u);

  // Large dt never overshoots the target colour.
  update_ground(10.0f, 0.0f, 2, "", ground);
  // Half a second covered 0.3 of the way above, so ten seconds would give a step of 6 unless it is
  // capped at 1.
  EXPECT_FLOAT_EQ(tint[0], 1.5f);
}

}  // namespace
}  // namespace game
