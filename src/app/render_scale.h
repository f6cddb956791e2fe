// RenderScaler: the scale the playfield is drawn at, from the RENDER SCALE setting and the frames' draw
// times.
//
// 100 %, 75 % and 50 % are what they say. AUTO keeps 100 % on a GPU; on a software renderer (llvmpipe and
// the like, which fill every pixel on the CPU) it steps down to 75 % and then 50 % while drawing takes more
// of the frame than a 60 Hz frame leaves it, or frames miss their slot while drawing took a good part of
// it, and back up only when the step up is sure to fit, and never sooner than a few seconds after the last
// change: the picture does not flicker between steps. Scaling up has a fixed cost, so a coarser step may
// draw no faster (a light scene at a large window): AUTO remembers what each step drew in for two minutes,
// goes back to the finer step when the coarser one bought less than a tenth and the finer one kept within
// the budget, and steps down past a step known to buy nothing.
//
//   RenderScaler scaler;
//   every frame: canvas.begin_layer(scaler.scale(settings.render_scale)) ... scaler.frame_drawn(draw_ms);
//
// Plain value; main thread.
#pragma once

#include "settings/settings.h"

namespace app {

class RenderScaler {
 public:
  // Frames a decision looks at, and frames to wait after a change before the next.
  static constexpr int kWindow = 90;
  static constexpr int kSettle = 300;
  // Drawing (and presenting) longer than this on average asks for fewer pixels; a step up must be
  // expected to stay below kStepUpMs, counting its pixels at their full cost.
  static constexpr double kBudgetMs = 12.5;
  static constexpr double kStepUpMs = 11.0;
  // Late frames (past their 60 Hz slot) in a window that ask for fewer pixels whatever the mean. A late
  // frame counts only when drawing it took at least kLateDrawMs, half its slot: one drawn faster was made
  // late by something else (the game's step, a loaded machine), and fewer pixels would not have saved it.
  static constexpr int kLateFrames = 3;
  static constexpr double kLateDrawMs = 8.5;
  // How long (frames) a step's measured draw time is trusted, and by how much less a coarser step must draw
  // to be worth its blur.
  static constexpr long kRemembered = 120 * 60;
  static constexpr double kNoGain = 1.1;

  explicit RenderScaler(bool software_renderer = false) : software_(software_renderer) {}

  // The scale to draw the next frame at: 1, 0.75 or 0.5.
  float scale(settings::RenderScale setting) const;
  // After a frame drawn at scale(setting): how long drawing and presenting it took, and whether the frame
  // missed its slot (`late`). Where the swap waits for the display (vertical sync) the time holds the wait
  // too, so only lateness counts there, and nothing steps up.
  void frame_drawn(settings::RenderScale setting, double draw_ms, bool swap_waits = false, bool late = false);

  // The step AUTO is at: 0 for 100 %, 1 for 75 %, 2 for 50 %.
  int auto_step() const { return step_; }

 private:
  bool software_;
  int step_ = 0;
  int frames_ = 0;  // in the current window
  int late_ = 0;
  double sum_ms_ = 0;
  int since_change_ = kSettle;
  long clock_ = 0;                      // frames counted
  double measured_[3] = {0, 0, 0};      // mean draw time by step, when last measured
  long measured_at_[3] = {-1, -1, -1};  // ... and when
};

}  // namespace app
