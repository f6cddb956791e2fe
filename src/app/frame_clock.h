// Frame pacing and the key guard of the frame loop.
//
// The loop runs one fixed game step per iteration, paced by one pacer: the buffer swap where vertical sync
// is on and the display runs at the frame rate, else a timer that sleeps out the rest of the frame interval
// before the loop takes its input. It never measures dt and never catches up after a slow frame (the game
// measures how far it falls behind and slows the music to match). The key guard keeps the key that switched
// to the window (Alt-Tab, a click-through shortcut) from reaching the game: keyboard events are dropped for
// 50 ms after the window gains focus.
//
// Plain values; main thread.
#pragma once

#include <chrono>
#include <optional>

namespace app {

using Clock = std::chrono::steady_clock;

// One second divided by `rate` frames, in whole nanoseconds (60 gives 16 666 666 ns). A rate of 0 is a
// mistake and asserts.
std::chrono::nanoseconds frame_interval(unsigned rate);

// The fixed dt handed to the game each step, in seconds.
float step_seconds(std::chrono::nanoseconds interval);

// How long to sleep after a step: the part of `interval` not yet used since `last_frame_end`, or zero.
Clock::duration sleep_time(Clock::time_point last_frame_end, Clock::time_point now,
                           std::chrono::nanoseconds interval);

// Decides how long the loop waits before it takes the next frame's input.
//
// With Vsync the swap waits for the display, so the loop does not wait at all; a swap that turns out not
// to wait (a driver that accepts the swap interval and ignores it, or a display faster than the frame
// rate: most of the last kWatched frames shorter than three quarters of the interval) hands the pacing to
// the timer for good. With Timer a frame is due one interval after the one before was due, not after it
// ended, so that the sleep's own overshoot does not add up into a slower game; a frame that ran late is not
// made up for.
class Pacer {
 public:
  enum class Mode { Vsync, Timer };
  static constexpr int kWatched = 30;

  Pacer(std::chrono::nanoseconds interval, Mode mode, Clock::time_point now)
      : interval_(interval), mode_(mode), due_(now), last_present_(now) {}

  Mode mode() const { return mode_; }
  // When to wake for the next frame (the timer), or none: go on at once.
  std::optional<Clock::time_point> wake_at(Clock::time_point now);
  // After the frame's buffer swap. True when this frame made the pacer give up vertical sync.
  bool presented(Clock::time_point now);

 private:
  std::chrono::nanoseconds interval_;
  Mode mode_;
  Clock::time_point due_;
  Clock::time_point last_present_;
  int watched_ = 0;
  int short_frames_ = 0;
};

// Drops keyboard events for a short while after the window gains focus.
class KeyGuard {
 public:
  static constexpr std::chrono::milliseconds kDuration{50};

  void focus_gained(Clock::time_point now) { deadline_ = now + kDuration; }
  void focus_lost() { deadline_.reset(); }
  // Whether a keyboard event arriving at `now` must be dropped.
  bool drops(Clock::time_point now) const { return deadline_ && now < *deadline_; }

 private:
  std::optional<Clock::time_point> deadline_;
};

}  // namespace app
