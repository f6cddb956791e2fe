// Frame pacing and the key guard of the frame loop.
//
// The loop runs one fixed game step per iteration and sleeps out the rest of the frame interval; it never
// measures dt and never catches up after a slow frame (the game measures how far it falls behind and slows
// the music to match). The key guard keeps the key that switched to the window (Alt-Tab, a click-through
// shortcut) from reaching the game: keyboard events are dropped for 50 ms after the window gains focus.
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
