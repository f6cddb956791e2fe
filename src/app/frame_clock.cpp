/*
 * Computes the frame interval and paces the loop: wake_at() runs before a frame's input,
 * presented() after its swap, and both steer by the pacer's mode and times.
 */
#include "app/frame_clock.h"

#include <cassert>

namespace app {

std::chrono::nanoseconds frame_interval(unsigned rate) {
  assert(rate > 0 && "frame_interval: the frame rate must be at least 1 frame per second");
  return std::chrono::nanoseconds(1'000'000'000LL / static_cast<long long>(rate));
}

float step_seconds(std::chrono::nanoseconds interval) {
  return std::chrono::duration<float>(interval).count();
}

Clock::duration sleep_time(Clock::time_point last_frame_end, Clock::time_point now,
                           std::chrono::nanoseconds interval) {
  const Clock::duration used = now - last_frame_end;
  if (used >= interval) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(interval) - used;
}

std::optional<Clock::time_point> Pacer::wake_at(Clock::time_point now) {
  if (mode_ == Mode::Vsync) return std::nullopt;
  if (sleep_time(due_, now, interval_) > Clock::duration::zero()) {
    // Steps from the due time, not from `now`: due at 100 ms and asked at 105, a 16 ms interval
    // wakes at 116, not 121.
    due_ += std::chrono::duration_cast<Clock::duration>(interval_);
    return due_;
  }
  // A late frame restarts the schedule here, so the delay is not carried forward.
  due_ = now;
  return std::nullopt;
}

bool Pacer::presented(Clock::time_point now) {
  const Clock::duration period = now - last_present_;
  last_present_ = now;
  if (mode_ != Mode::Vsync) return false;
  short_frames_ += period < interval_ * 3 / 4;
  if (++watched_ < kWatched) return false;
  // Takes at least 16 short frames of 30; each window starts from zero.
  const bool give_up = short_frames_ > kWatched / 2;
  watched_ = short_frames_ = 0;
  if (!give_up) return false;
  mode_ = Mode::Timer;
  due_ = now;
  return true;
}

}  // namespace app
