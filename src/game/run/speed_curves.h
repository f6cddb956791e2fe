// The hit slow-down and the game-over tape stop: one curve each, read by the game clock (`Game::time_scale`)
// and sent to the music as its playback speed, so the two always run at the same pace.
//
// After a lost life both drop to 0.55 of normal speed and come back along 0.55 + 0.45 (1 - t/1.1)^2 as the
// 1.1 seconds run out. At game over the tape stop runs the speed down along (t/1.6)^2 over 1.6 seconds;
// once the factor is 0.06 or less the music stops.
#pragma once

namespace game {

class SpeedCurves {
 public:
  static constexpr float kSlowDownSeconds = 1.1f;
  static constexpr float kTapeStopSeconds = 1.6f;
  static constexpr float kTapeStopFloor = 0.06f;

  void start_slow_down() { slow_timer_ = kSlowDownSeconds; }
  void start_tape_stop() {
    tape_stop_ = true;
    tape_timer_ = kTapeStopSeconds;
  }
  // Runs the timers down by dt seconds of unscaled time (the slow-down waits while the tape stops).
  void tick(float dt);

  // The speed factor now: the tape stop's while it runs, else the slow-down's, else 1.
  float factor() const;
  // The tape stop has run down to its floor: the music is over.
  bool music_stopped() const { return tape_stop_ && factor() <= kTapeStopFloor; }

  bool tape_stopping() const { return tape_stop_; }
  float slow_timer() const { return slow_timer_; }  // seconds left of the slow-down, 0 when none

 private:
  float slow_timer_ = 0;
  bool tape_stop_ = false;
  float tape_timer_ = 0;  // seconds left of the tape stop
};

}  // namespace game
