#include "music/synth/dc_blocker.h"

#include "music/synth/hot_loops.h"
#include "music/synth/lanes.h"

namespace music::synth {

namespace {
// Both channels of a frame at once: the arithmetic of each lane is the scalar filter's.
using Frame = float __attribute__((vector_size(8)));
}  // namespace

LUMAREL_HOT_LOOPS void block_dc_stereo(std::span<float> stereo) noexcept {
  constexpr float r1 = kDcBlockerPole;
  constexpr float r2 = r1 * r1;
  constexpr float r3 = r2 * r1;
  constexpr float r4 = r3 * r1;
  const std::size_t frames = stereo.size() / 2;
  float* s = stereo.data();
  Frame x = {0.0f, 0.0f}, y = {0.0f, 0.0f};  // previous input and output per channel
  std::size_t f = 0;
  for (; f + 4 <= frames; f += 4, s += 8) {
    const Frame s0 = load_lanes<Frame>(s), s1 = load_lanes<Frame>(s + 2), s2 = load_lanes<Frame>(s + 4),
                s3 = load_lanes<Frame>(s + 6);
    const Frame d0 = s0 - x, d1 = s1 - s0, d2 = s2 - s1, d3 = s3 - s2;
    x = s3;
    const Frame e1 = r1 * d0 + d1, e2 = r1 * e1 + d2, e3 = r1 * e2 + d3;
    store_lanes(s, r1 * y + d0);
    store_lanes(s + 2, r2 * y + e1);
    store_lanes(s + 4, r3 * y + e2);
    y = r4 * y + e3;
    store_lanes(s + 6, y);
  }
  DcBlocker left{x[0], y[0]}, right{x[1], y[1]};
  for (; f < frames; ++f, s += 2) {
    s[0] = left.process(s[0]);
    s[1] = right.process(s[1]);
  }
}

}  // namespace music::synth
