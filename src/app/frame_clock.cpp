/*
 * Integer and chrono arithmetic for pacing a fixed-step loop; it keeps no state and reads no
 * clock, so callers pass the times in.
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
  // Keeps the result from going negative: 20 ms used of a 16.7 ms interval gives zero.
  if (used >= interval) return Clock::duration::zero();
  return std::chrono::duration_cast<Clock::duration>(interval) - used;
}

}  // namespace app
