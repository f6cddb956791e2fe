#include "music/synth/dc_blocker.h"

namespace music::synth {

void block_dc_stereo(std::span<float> stereo) noexcept {
  constexpr float r1 = kDcBlockerPole;
  constexpr float r2 = r1 * r1;
  constexpr float r3 = r2 * r1;
  constexpr float r4 = r3 * r1;
  const std::size_t frames = stereo.size() / 2;
  float* s = stereo.data();
  float xl = 0.0f, xr = 0.0f, yl = 0.0f, yr = 0.0f;  // previous input and output per channel
  std::size_t f = 0;
  for (; f + 4 <= frames; f += 4, s += 8) {
    const float dl0 = s[0] - xl, dl1 = s[2] - s[0], dl2 = s[4] - s[2], dl3 = s[6] - s[4];
    const float dr0 = s[1] - xr, dr1 = s[3] - s[1], dr2 = s[5] - s[3], dr3 = s[7] - s[5];
    xl = s[6];
    xr = s[7];
    const float el1 = r1 * dl0 + dl1, el2 = r1 * el1 + dl2, el3 = r1 * el2 + dl3;
    const float er1 = r1 * dr0 + dr1, er2 = r1 * er1 + dr2, er3 = r1 * er2 + dr3;
    s[0] = r1 * yl + dl0;
    s[2] = r2 * yl + el1;
    s[4] = r3 * yl + el2;
    s[6] = r4 * yl + el3;
    s[1] = r1 * yr + dr0;
    s[3] = r2 * yr + er1;
    s[5] = r3 * yr + er2;
    s[7] = r4 * yr + er3;
    yl = s[6];
    yr = s[7];
  }
  DcBlocker left{xl, yl}, right{xr, yr};
  for (; f < frames; ++f, s += 2) {
    s[0] = left.process(s[0]);
    s[1] = right.process(s[1]);
  }
}

}  // namespace music::synth
