// The render scale: fixed settings, and AUTO stepping by the frames' draw times without flickering.
#include "app/render_scale.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using settings::RenderScale;

// Frames drawn in `ms` each, `count` of them.
void draw(RenderScaler& s, double ms, int count, bool swap_waits = false, bool late = false) {
  for (int i = 0; i < count; ++i) s.frame_drawn(RenderScale::Auto, ms, swap_waits, late);
}

TEST(RenderScaler, FixedSettingsAreWhatTheySayAndAutoStaysFullOnAGpu) {
  RenderScaler gpu(false);
  EXPECT_EQ(gpu.scale(RenderScale::Full), 1.0f);
  EXPECT_EQ(gpu.scale(RenderScale::ThreeQuarters), 0.75f);
  EXPECT_EQ(gpu.scale(RenderScale::Half), 0.5f);
  draw(gpu, 30, 1000);
  EXPECT_EQ(gpu.scale(RenderScale::Auto), 1.0f) << "a slow GPU frame is not the pixels' fault";
}

TEST(RenderScaler, AutoStepsDownWhileDrawingIsSlowAndUpOnlyWhenTheStepFits) {
  RenderScaler s(true);
  draw(s, 8, 5 * RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f) << "fast frames keep every pixel";

  draw(s, 20, RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  // Faster, still slow, but it waits for the new scale's frames to settle before it looks again.
  draw(s, 14, RenderScaler::kSettle);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  draw(s, 14, RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.5f);
  draw(s, 9, RenderScaler::kSettle + 3 * RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.5f) << "9 ms here against 14 at 75 %: worth its blur";

  // 6 ms at 50 % would be 13.5 ms at 75 %: too close to the budget, so it stays (no flicker).
  draw(s, 6, 3 * RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.5f);
  // 4 ms would be 9: up it goes, one step.
  draw(s, 4, RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
}

TEST(RenderScaler, FramesThatMissTheirSlotStepDownWhateverTheMeanSays) {
  RenderScaler s(true);
  for (int i = 0; i < RenderScaler::kWindow; ++i) s.frame_drawn(RenderScale::Auto, 9, false, i % 45 == 0);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f) << "two late frames in a window are the machine's hiccups";
  for (int i = 0; i < RenderScaler::kWindow; ++i) s.frame_drawn(RenderScale::Auto, 9, false, i % 30 == 0);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
}

TEST(RenderScaler, FramesMadeLateByAnythingButTheirDrawKeepTheScale) {
  // A loaded machine or a slow step: every frame late, each drawn in well under half its slot.
  RenderScaler s(true);
  for (int i = 0; i < 20 * RenderScaler::kWindow; ++i) s.frame_drawn(RenderScale::Auto, 5, false, true);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f);
}

TEST(RenderScaler, AStepThatBuysNothingIsLeftAndNotTakenAgainForAWhile) {
  RenderScaler s(true);
  const auto late_every_20 = [&](double ms, int count) {
    for (int i = 0; i < count; ++i) s.frame_drawn(RenderScale::Auto, ms, false, i % 20 == 0);
  };
  const int settled_window = RenderScaler::kSettle + RenderScaler::kWindow;
  late_every_20(11, RenderScaler::kWindow);  // late frames at 100 %: down
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  late_every_20(10.5, settled_window);  // no faster at 75 %: back up
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f);
  late_every_20(11, settled_window);  // still late: 75 % is known to buy nothing, 50 % is tried
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.5f);
  late_every_20(10.4, settled_window);  // no faster either: back up, a step at a time
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  late_every_20(10.5, settled_window);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f);
  late_every_20(11, RenderScaler::kSettle + 20 * RenderScaler::kWindow);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f) << "both coarser steps are known to buy nothing";
  // Two minutes of counted frames after 50 % was measured, it may be tried again.
  late_every_20(11, static_cast<int>(RenderScaler::kRemembered));
  EXPECT_NE(s.scale(RenderScale::Auto), 1.0f);
}

TEST(RenderScaler, WhenEveryStepDrawsTooSlowlyItSettlesOnTheFewestPixels) {
  // A loaded machine: the draw takes 18 ms whatever the scale. Going back up would buy nothing but late
  // frames; it steps down to 50 % and stays there, without flickering.
  RenderScaler s(true);
  const int settled_window = RenderScaler::kSettle + RenderScaler::kWindow;
  draw(s, 18, RenderScaler::kWindow, false, true);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  draw(s, 18, settled_window, false, true);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.5f);
  for (int window = 0; window < 20; ++window) {
    draw(s, 18, settled_window, false, true);
    ASSERT_EQ(s.scale(RenderScale::Auto), 0.5f) << "after " << window << " more windows";
  }
}

TEST(RenderScaler, WithVerticalSyncOnlyMissedFramesCount) {
  RenderScaler s(true);
  // The swap's wait makes every frame look slow; frames that keep their slot change nothing.
  draw(s, 16, 10 * RenderScaler::kWindow, true, false);
  EXPECT_EQ(s.scale(RenderScale::Auto), 1.0f);
  draw(s, 16, RenderScaler::kWindow, true, true);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f);
  draw(s, 16, 10 * RenderScaler::kWindow, true, false);
  EXPECT_EQ(s.scale(RenderScale::Auto), 0.75f) << "and it never steps up on a guess";
}

}  // namespace
}  // namespace app
