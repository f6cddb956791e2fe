/*
 * Checks that the canvas records calls as data instead of drawing them. Each recorded draw keeps
 * its path, paint or text, and draws keep the transform in force at the call, so later moves do
 * not change earlier entries.
 */
#include "canvas/recording_canvas.h"

#include <gtest/gtest.h>

namespace canvas {
namespace {

TEST(RecordingCanvas, RecordsDrawsWithTheirTransformInCallOrder) {
  RecordingCanvas c;
  c.begin_frame(0, 720);  // a zero dimension counts as one pixel
  EXPECT_EQ(c.width(), 1);
  c.translate(480, 360);
  c.begin_path();
  c.circle(0, 0, 10);
  c.circle(5, 0, 10);
  c.fill(Paint::solid(Color{1, 0, 0, 0.5f}));
  // A fill leaves the current path in place, so this stroke records an equal path.
  c.stroke(Paint::solid(Color{}).with_width(2));  // the same path, stroked after the fill
  c.translate(3, -4);
  Path other;
  other.move_to(0, 0);
  other.line_to(10, 0);
  c.stroke(other, Paint::solid(Color{}));
  c.translate(-3, 4);
  c.end_frame();

  auto fills = c.fills();
  auto strokes = c.strokes();
  ASSERT_EQ(fills.size(), 1u);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(c.draw_count(), 3u);
  EXPECT_EQ(fills[0]->path.verbs().size(), 2u);
  EXPECT_EQ(fills[0]->transform, (Transform{1, 1, 480, 360}));
  EXPECT_EQ(strokes[0]->path, fills[0]->path);
  EXPECT_EQ(strokes[0]->paint.line_width, 2);
  // The second stroke was made after translate(3, -4): 480 + 3 = 483 and 360 - 4 = 356.
  EXPECT_EQ(strokes[1]->transform, (Transform{1, 1, 483, 356}));
  EXPECT_EQ(c.transform(), (Transform{1, 1, 480, 360})) << "the shake is undone";
  EXPECT_TRUE(std::holds_alternative<BeginFrameOp>(c.ops().front()));
  EXPECT_TRUE(std::holds_alternative<EndFrameOp>(c.ops().back()));
}

TEST(RecordingCanvas, SaveRestoreAndScaleComposeWithTranslation) {
  RecordingCanvas c;
  c.translate(100, 50);
  c.save();
  c.scale(2, 2);
  c.translate(10, 10);  // in scaled units: 20 pixels
  // The translation is multiplied by the scale already set: 100 + 2 * 10 = 120 and 50 + 2 * 10 =
  // 70. A point at 1 then lands on 2 * 1 + 120 = 122.
  EXPECT_EQ(c.transform(), (Transform{2, 2, 120, 70}));
  EXPECT_EQ(c.transform().apply_x(1), 122);
  c.restore();
  // Restore brings back scale and translation together, as they were at save.
  EXPECT_EQ(c.transform(), (Transform{1, 1, 100, 50}));
  c.reset_transform();
  EXPECT_EQ(c.transform(), Transform{});
}

TEST(RecordingCanvas, RecordsTextAsGiven) {
  RecordingCanvas c;
  TextStyle style{FontId{0}, 19.2f, Align::Right};
  c.fill_text(936, 24, "BEST 1234", Paint::solid(Color{1, 1, 1, 1}), style);
  auto texts = c.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "BEST 1234");
  EXPECT_EQ(texts[0]->x, 936);
  EXPECT_EQ(texts[0]->style.align, Align::Right);
  EXPECT_EQ(texts[0]->style.size, 19.2f);
  EXPECT_EQ(c.measure_text("BEST", style), 0.0f) << "no font registered: nothing to measure";
}

}  // namespace
}  // namespace canvas
