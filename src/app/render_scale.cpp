#include "app/render_scale.h"

namespace app {

namespace {

constexpr float kSteps[] = {1.0f, 0.75f, 0.5f};
constexpr int kLastStep = 2;

}  // namespace

float RenderScaler::scale(settings::RenderScale setting) const {
  switch (setting) {
    case settings::RenderScale::Full:
      return 1.0f;
    case settings::RenderScale::ThreeQuarters:
      return 0.75f;
    case settings::RenderScale::Half:
      return 0.5f;
    case settings::RenderScale::Auto:
      break;
  }
  return kSteps[step_];
}

void RenderScaler::frame_drawn(settings::RenderScale setting, double draw_ms, bool swap_waits, bool late) {
  if (setting != settings::RenderScale::Auto || !software_) return;
  // Where the swap waits, the draw's time holds the wait: lateness alone counts, and the time just under the
  // budget never steps up.
  if (swap_waits) draw_ms = 0.95 * kBudgetMs;
  late = late && (swap_waits || draw_ms >= kLateDrawMs);
  if (since_change_ < kSettle) {
    ++since_change_;
    return;
  }
  ++clock_;
  sum_ms_ += draw_ms;
  late_ += late;
  if (++frames_ < kWindow) return;
  const double mean = sum_ms_ / frames_;
  const bool missing = late_ >= kLateFrames;
  frames_ = late_ = 0;
  sum_ms_ = 0;
  if (!swap_waits) {
    measured_[step_] = mean;
    measured_at_[step_] = clock_;
  }
  // What a step drew in lately, where that is known: scaling up costs a fixed time, so in a light scene
  // fewer pixels buy nothing, and frames that miss their slot then are the machine's, not the pixels'.
  const auto known = [&](int step) {
    return measured_at_[step] >= 0 && clock_ - measured_at_[step] < kRemembered;
  };
  int next = step_;
  // A finer step that drew no slower is taken again only if it kept within the budget then: on a loaded
  // machine every step may draw too slowly alike, and going back up would only make the frames late.
  if (step_ > 0 && known(step_ - 1) && measured_[step_ - 1] < kNoGain * mean &&
      measured_[step_ - 1] <= kBudgetMs) {
    next = step_ - 1;  // the finer step drew no slower
  } else if ((mean > kBudgetMs || missing) && step_ < kLastStep) {
    // The next coarser step not known to buy nothing (75 % may cost as much as 100 %, and 50 % still help).
    for (int s = step_ + 1; s <= kLastStep && next == step_; ++s)
      if (!(known(s) && measured_[s] > mean / kNoGain)) next = s;
  } else if (step_ > 0 && !missing) {
    const double up = kSteps[step_ - 1] / kSteps[step_];
    if (mean * up * up < kStepUpMs) next = step_ - 1;
  }
  if (next != step_) {
    step_ = next;
    since_change_ = 0;
  }
}

}  // namespace app
