/*
 * Runs two countdown timers and derives the speed factor from whatever time is left.
 */
#include "game/run/speed_curves.h"

#include <algorithm>
#include <cmath>

namespace game {

void SpeedCurves::tick(float dt) {
  if (tape_stop_)
    tape_timer_ = std::max(tape_timer_ - dt, 0.0f);
  else if (slow_timer_ > 0)
    slow_timer_ = std::max(slow_timer_ - dt, 0.0f);
}

float SpeedCurves::factor() const {
  if (tape_stop_) {
    const float t = tape_timer_ / kTapeStopSeconds;
    return t * t;
  }
  if (slow_timer_ > 0) {
    const float k = 1 - slow_timer_ / kSlowDownSeconds;
    // With 0.55 s left, k is 0.5 and the result 0.6625.
    return std::fma(0.45f, k * k, 0.55f);
  }
  return 1;
}

}  // namespace game
