/*
 * Checks the canvas value types without a window: byte colours become floats from 0 to 1, chained
 * builders carry geometry and stroke settings into a paint, and a path stores its verbs apart from
 * their coordinates.
 */
#include <gtest/gtest.h>

#include "canvas/canvas.h"

#include <cmath>

namespace canvas {
namespace {

TEST(Color, FromBytesClampsAndTruncatesToEightBits) {
  struct Case {
    float in;
    // 254.9 tells truncation from rounding: it drops to 254, where rounding would give 255 and so
    // 1.0.
    float out;
  } cases[] = {{0, 0}, {255, 1}, {300, 1}, {-3, 0}, {254.9f, 254.0f / 255}, {127.5f, 127.0f / 255}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Color::from_bytes(c.in, 0, 0).r, c.out) << "input " << c.in;
    EXPECT_FLOAT_EQ(Color::from_bytes(0, 0, 0, c.in).a, c.out) << "alpha input " << c.in;
  }
  // NaN compares false with every number, so a plain clamp can let it through; it has to end as 0.
  EXPECT_EQ(Color::from_bytes(std::nanf(""), 10, 20).r, 0.0f);
  EXPECT_EQ(Color::from_bytes(1, 2, 3).a, 1.0f) << "alpha defaults to opaque";
}

TEST(Paint, BuildersKeepGeometryAndStrokeSettings) {
  const Color a{1, 0, 0, 1}, b{0, 0, 1, 0.5f};
  Paint p = Paint::radial(3, 4, 5, 6, a, b).with_width(2.5f).with_cap(LineCap::Round);
  EXPECT_EQ(p.kind, PaintKind::Radial);
  EXPECT_EQ(p.start_x, 3);
  EXPECT_EQ(p.start_y, 4);
  EXPECT_EQ(p.inner_radius, 5);
  EXPECT_EQ(p.outer_radius, 6);
  EXPECT_EQ(p.inner, a);
  EXPECT_EQ(p.outer, b);
  EXPECT_EQ(p.line_width, 2.5f);
  EXPECT_EQ(p.cap, LineCap::Round);

  Paint l = Paint::linear(0, -10, 0, 10, a, b);
  EXPECT_EQ(l.kind, PaintKind::Linear);
  EXPECT_EQ(l.end_y, 10);
  EXPECT_EQ(l.cap, LineCap::Butt) << "strokes default to butt caps";
  EXPECT_EQ(Paint::solid(a).outer, a);
}

TEST(Path, RectIsMoveThreeLinesAndClose) {
  Path p;
  p.rect(1, 2, 10, 20);
  ASSERT_EQ(p.verbs().size(), 5u);
  EXPECT_EQ(p.verbs()[0], Verb::MoveTo);
  EXPECT_EQ(p.verbs()[3], Verb::LineTo);
  EXPECT_EQ(p.verbs()[4], Verb::Close);
  // The corners are (1,2), (11,2), (11,22) and (1,22). Close adds no coordinates, so five verbs go
  // with eight numbers.
  const float expected[] = {1, 2, 11, 2, 11, 22, 1, 22};
  ASSERT_EQ(p.coords().size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.coords()[i], expected[i]);
  p.clear();
  EXPECT_TRUE(p.empty());
}

}  // namespace
}  // namespace canvas
