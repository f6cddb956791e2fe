#include "music/render/effect_dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "music/synth/hot_loops.h"
#include "music/track/limits.h"

namespace music::render {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kEpsilon = 1.1920929e-7f;

std::size_t frames_of(std::span<float> buffer) {
  return buffer.size() / 2;
}

// Frames in a time span: truncated, negative and NaN as 0, saturating.
std::size_t seconds_to_frames(double seconds, std::uint32_t sample_rate) {
  const double frames = std::floor(seconds * sample_rate);
  if (!(frames > 0.0)) return 0;
  if (frames >= 1e18) return static_cast<std::size_t>(1e18);
  return static_cast<std::size_t>(frames);
}

// One recirculation step of the four lines of one channel at slot k: the Hadamard rows scaled by g
// (decay/2), the input added to every line, the mean of the four read out.
inline float reverb_network(float* __restrict l0, float* __restrict l1, float* __restrict l2,
                            float* __restrict l3, std::size_t k, float g, float u) {
  const float d0 = l0[k], d1 = l1[k], d2 = l2[k], d3 = l3[k];
  l0[k] = g * (d0 + d1 + d2 + d3) + u;
  l1[k] = g * (d0 - d1 + d2 - d3) + u;
  l2[k] = g * (d0 + d1 - d2 - d3) + u;
  l3[k] = g * (d0 - d1 - d2 + d3) + u;
  return 0.25f * (d0 + d1 + d2 + d3);
}

// `run` frames of the reverb over which no line and not the predelay ring wraps. A line is longer than
// any run, so a frame never reads a slot an earlier frame of the run wrote: the frames are independent
// and, over pointers that do not alias, the loop vectorizes.
// l0..l3 and r0..r3 are the four lines of each channel at the run's position. Kept out of line: inlined
// into process_reverb, the compiler loses what the restrict parameters promise.
template <bool kPredelay>
[[gnu::noinline]] LUMAREL_HOT_LOOPS void reverb_run(float* __restrict x, float* __restrict ring,
                                                    float* __restrict l0, float* __restrict l1,
                                                    float* __restrict l2, float* __restrict l3,
                                                    float* __restrict r0, float* __restrict r1,
                                                    float* __restrict r2, float* __restrict r3,
                                                    std::size_t run, float g, float dry, float mix) {
  for (std::size_t k = 0; k < run; ++k) {
    const float xl = x[2 * k], xr = x[2 * k + 1];
    float ul = xl, ur = xr;
    if constexpr (kPredelay) {
      ul = ring[2 * k];
      ur = ring[2 * k + 1];
      ring[2 * k] = xl;
      ring[2 * k + 1] = xr;
    }
    const float wl = reverb_network(l0, l1, l2, l3, k, g, ul);
    const float wr = reverb_network(r0, r1, r2, r3, k, g, ur);
    x[2 * k] = xl * dry + wl * mix;
    x[2 * k + 1] = xr * dry + wr * mix;
  }
}

}  // namespace

void process_lowpass(std::span<float> buffer, float cutoff_hz, std::uint32_t sample_rate) {
  const float a = static_cast<float>(1.0 - std::exp(-kTwoPi * std::max(cutoff_hz, 0.0f) / sample_rate));
  float sl = 0.0f, sr = 0.0f;
  for (std::size_t f = 0; f < frames_of(buffer); ++f) {
    sl += (buffer[2 * f] - sl) * a;
    sr += (buffer[2 * f + 1] - sr) * a;
    buffer[2 * f] = sl;
    buffer[2 * f + 1] = sr;
  }
}

void process_highpass(std::span<float> buffer, float cutoff_hz, std::uint32_t sample_rate) {
  const float a = static_cast<float>(std::exp(-kTwoPi * std::max(cutoff_hz, 0.0f) / sample_rate));
  std::array<float, 2> y_prev{0.0f, 0.0f}, x_prev{0.0f, 0.0f};
  for (std::size_t f = 0; f < frames_of(buffer); ++f) {
    for (int c = 0; c < 2; ++c) {
      const float x = buffer[2 * f + c];
      const float y = (y_prev[c] + x - x_prev[c]) * a;
      y_prev[c] = y;
      x_prev[c] = x;
      buffer[2 * f + c] = y;
    }
  }
}

void process_echo(std::span<float> buffer, float delay_seconds, float feedback, float mix,
                  std::uint32_t sample_rate) {
  const std::size_t n =
      std::max<std::size_t>(seconds_to_frames(std::max(delay_seconds, 0.0f), sample_rate), 1);
  const std::size_t frames = frames_of(buffer);
  feedback = std::clamp(feedback, 0.0f, 0.95f);
  mix = std::clamp(mix, 0.0f, 1.0f);
  // A line longer than the buffer never sends anything back; keep it bounded by the buffer (the output
  // is identical) so an absurd delay cannot exhaust memory.
  const std::size_t line_frames = std::min(n, std::max<std::size_t>(frames, 1));
  std::vector<float> line(2 * line_frames, 0.0f);
  // In runs of whole passes through the line (no wrap inside a run): the line and the buffer are then
  // walked sample by sample in the same order, and the inner loop vectorizes. A run never reads a slot
  // it has written, since a run is at most one line long.
  const float dry = 1.0f - mix;
  const std::size_t samples = 2 * frames;
  for (std::size_t at = 0; at < samples;) {
    const std::size_t run = std::min(samples - at, line.size());
    float* x = buffer.data() + at;
    float* slot = line.data();
    for (std::size_t i = 0; i < run; ++i) {
      const float in = x[i];
      const float d = slot[i];
      slot[i] = feedback * d + in;
      x[i] = in * dry + d * mix;
    }
    at += run;
  }
}

void process_tremolo(std::span<float> buffer, float rate_hz, float depth, std::uint32_t sample_rate) {
  depth = std::clamp(depth, 0.0f, 1.0f);
  const float step = static_cast<float>(kTwoPi * rate_hz / sample_rate);
  float phase = 0.0f;
  for (std::size_t f = 0; f < frames_of(buffer); ++f) {
    const float g = (1.0f - depth) + depth * (0.5f + 0.5f * std::sin(phase));
    buffer[2 * f] *= g;
    buffer[2 * f + 1] *= g;
    phase += step;
  }
}

void process_bitcrusher(std::span<float> buffer, float bits) {
  float whole = std::isnan(bits) ? 1.0f : std::trunc(bits);
  whole = std::clamp(whole, 1.0f, 16.0f);
  const float levels = std::exp2(whole);
  for (float& x : buffer) x = std::round(x * levels) / levels;
}

void process_compressor(std::span<float> buffer, float threshold, float ratio, float attack_s,
                        float release_s, std::uint32_t sample_rate) {
  const float attack = static_cast<float>(std::exp(-1.0 / (std::max(attack_s, 0.0001f) * sample_rate)));
  const float release = static_cast<float>(std::exp(-1.0 / (std::max(release_s, 0.0001f) * sample_rate)));
  float g = 1.0f;
  for (std::size_t f = 0; f < frames_of(buffer); ++f) {
    const float l = std::fabs(buffer[2 * f]);
    const float r = std::fabs(buffer[2 * f + 1]);
    float level = std::isnan(l) || std::isnan(r) ? l : std::max(l, r);
    level = std::max(level, kEpsilon);
    const float target = level > threshold ? ((level - threshold) / ratio + threshold) / level : 1.0f;
    const float factor = g > target ? attack : release;
    g += (target - g) * factor;
    buffer[2 * f] *= g;
    buffer[2 * f + 1] *= g;
  }
}

void process_eq(std::span<float> buffer, float low_db, float high_db, float low_freq, float high_freq,
                std::uint32_t sample_rate) {
  const float gl = std::pow(10.0f, low_db / 20.0f);
  const float gh = std::pow(10.0f, high_db / 20.0f);
  if (std::fabs(gl - 1.0f) < kEpsilon && std::fabs(gh - 1.0f) < kEpsilon) return;
  const float mean = static_cast<float>((static_cast<double>(low_freq) + high_freq) * 0.5);
  const float a = static_cast<float>(1.0 - std::exp(-kTwoPi * mean / sample_rate));
  float s[2] = {0.0f, 0.0f};
  for (std::size_t f = 0; f < frames_of(buffer); ++f) {
    for (int c = 0; c < 2; ++c) {
      const float x = buffer[2 * f + c];
      s[c] += (x - s[c]) * a;
      buffer[2 * f + c] = x * gh + s[c] * (gl - gh);
    }
  }
}

void process_reverb(std::span<float> buffer, float room_size, float decay, float mix, float predelay_s,
                    std::uint32_t sample_rate) {
  // A room past the documents' limit (a preset built in code, say) is played as the largest room.
  const float scale = std::min(room_size, track::kMaxReverbRoom) * 0.9f + 0.1f;
  constexpr std::array<int, 4> kPrimes{1553, 1579, 1597, 1613};
  // Line lengths are kept at one frame or more: a tiny or negative room would otherwise give a line
  // of no length (and a NaN room one of undefined length).
  std::array<std::size_t, 4> length{};
  for (int i = 0; i < 4; ++i) {
    const float len = std::floor(scale * static_cast<float>(kPrimes[i]));
    length[i] = len >= 1.0f ? static_cast<std::size_t>(std::min(len, 1e9f)) : 1;
  }
  std::array<std::vector<float>, 4> left, right;
  for (int i = 0; i < 4; ++i) {
    left[i].assign(length[i], 0.0f);
    right[i].assign(length[i], 0.0f);
  }
  std::array<std::size_t, 4> index{0, 0, 0, 0};

  // Predelay ring of p interleaved samples (p/2 frames); p rounded down to an even count and never
  // longer than the buffer needs.
  std::size_t p = seconds_to_frames(predelay_s, sample_rate);
  p -= p % 2;
  p = std::min(p, buffer.size() + 2 - buffer.size() % 2);
  std::vector<float> ring(p, 0.0f);
  std::size_t ring_pos = 0;

  const float g = decay * 0.5f;
  const float dry = 1.0f - mix;
  // In runs over which no line and not the predelay ring wraps, so the inner loop walks plain
  // pointers; the arithmetic is the same frame by frame.
  const std::size_t frames = frames_of(buffer);
  std::size_t f = 0;
  while (f < frames) {
    std::size_t run = frames - f;
    for (int i = 0; i < 4; ++i) run = std::min(run, length[i] - index[i]);
    if (p > 0) run = std::min(run, (p - ring_pos) / 2);
    float* l0 = left[0].data() + index[0];
    float* l1 = left[1].data() + index[1];
    float* l2 = left[2].data() + index[2];
    float* l3 = left[3].data() + index[3];
    float* r0 = right[0].data() + index[0];
    float* r1 = right[1].data() + index[1];
    float* r2 = right[2].data() + index[2];
    float* r3 = right[3].data() + index[3];
    float* x = buffer.data() + 2 * f;
    if (p > 0)
      reverb_run<true>(x, ring.data() + ring_pos, l0, l1, l2, l3, r0, r1, r2, r3, run, g, dry, mix);
    else
      reverb_run<false>(x, nullptr, l0, l1, l2, l3, r0, r1, r2, r3, run, g, dry, mix);
    f += run;
    for (int i = 0; i < 4; ++i) {
      index[i] += run;
      if (index[i] == length[i]) index[i] = 0;
    }
    if (p > 0) {
      ring_pos += 2 * run;
      if (ring_pos >= p) ring_pos = 0;
    }
  }
}

}  // namespace music::render
