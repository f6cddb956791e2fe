// Frame interval, sleep and key guard arithmetic.
#include <gtest/gtest.h>

#include "app/frame_clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The division drops the fraction: 1,000,000,000 ns / 60 is 16,666,666.67, kept as 16,666,666, so
// sixty intervals fall 40 ns short of a second.
TEST(FrameClock, IntervalIsOneSecondOverTheRateInWholeNanoseconds) {
  EXPECT_EQ(frame_interval(60), 16'666'666ns);
  EXPECT_EQ(frame_interval(1), 1s);
  EXPECT_EQ(frame_interval(3), 333'333'333ns);
  EXPECT_FLOAT_EQ(step_seconds(frame_interval(60)), 0.016666666f);
}

TEST(FrameClock, SleepsOnlyTheUnusedRestOfTheInterval) {
  const Clock::time_point t0{};
  const auto interval = frame_interval(60);
  EXPECT_EQ(sleep_time(t0, t0 + 6ms, interval), interval - 6ms);
  EXPECT_EQ(sleep_time(t0, t0, interval), interval);
  EXPECT_EQ(sleep_time(t0, t0 + interval, interval), Clock::duration::zero());
  // A slow frame is never made up for.
  EXPECT_EQ(sleep_time(t0, t0 + 40ms, interval), Clock::duration::zero());
}

// Each wake_at call moves the pacer's grid on, so the calls below depend on their order.
TEST(Pacer, TheTimerWakesOneIntervalAfterTheLastDueFrameAndNeverCatchesUp) {
  const Clock::time_point t0{};
  const auto interval = frame_interval(60);
  Pacer pacer(interval, Pacer::Mode::Timer, t0);
  EXPECT_EQ(pacer.wake_at(t0 + 5ms), t0 + interval);
  // The sleep overshot by a millisecond: the next frame is still due on the grid.
  EXPECT_EQ(pacer.wake_at(t0 + interval + 1ms), t0 + 2 * interval);
  // A frame 40 ms late goes on at once, and the grid starts again from it.
  EXPECT_EQ(pacer.wake_at(t0 + 2 * interval + 40ms), std::nullopt);
  // The call before came at 2 intervals + 40 ms, past the due time of 3 intervals (about 16.7 ms
  // after the second), so that moment became the new origin. This frame is due one interval after
  // it, not after the 41 ms at which it asks.
  EXPECT_EQ(pacer.wake_at(t0 + 2 * interval + 41ms), t0 + 3 * interval + 40ms);
}

TEST(Pacer, VsyncWaitsForNothingAndGivesUpWhenTheSwapsDoNotWait) {
  const auto interval = frame_interval(60);
  // A period of one interval stands for swaps that wait for the display, 4 ms for swaps that
  // return early.
  for (const auto period : {Clock::duration(interval), Clock::duration(4ms)}) {
    Clock::time_point t{};
    Pacer pacer(interval, Pacer::Mode::Vsync, t);
    bool gave_up = false;
    for (int frame = 0; frame < Pacer::kWatched; ++frame) {
      EXPECT_EQ(pacer.wake_at(t), std::nullopt);
      t += period;
      // presented() stands left of the || so that it runs for every frame; the other way round,
      // short-circuiting would skip it once gave_up is true.
      gave_up = pacer.presented(t) || gave_up;
    }
    const bool swaps_wait = period == Clock::duration(interval);
    EXPECT_EQ(gave_up, !swaps_wait);
    EXPECT_EQ(pacer.mode(), swaps_wait ? Pacer::Mode::Vsync : Pacer::Mode::Timer);
    if (!swaps_wait) {
      EXPECT_EQ(pacer.wake_at(t + 1ms), t + interval) << "the timer paces from then on";
    }
  }
}

TEST(KeyGuard, DropsKeysFor50msAfterFocus) {
  const Clock::time_point t0{};
  KeyGuard guard;
  // t0 is the clock's zero time, so a guard that took a zero time for a focus event would fail
  // here.
  EXPECT_FALSE(guard.drops(t0)) << "no focus event yet: keys pass";
  guard.focus_gained(t0);
  EXPECT_TRUE(guard.drops(t0));
  // The guarded span is half open: 49 ms is still dropped, 50 ms already passes.
  EXPECT_TRUE(guard.drops(t0 + 49ms));
  EXPECT_FALSE(guard.drops(t0 + 50ms));
  EXPECT_FALSE(guard.drops(t0 + 60ms));
  // This focus alone would drop keys until 150 ms, so the pass at 101 ms can only come from
  // focus_lost().
  guard.focus_gained(t0 + 100ms);
  guard.focus_lost();
  EXPECT_FALSE(guard.drops(t0 + 101ms)) << "focus lost clears the guard";
}

}  // namespace
}  // namespace app
