/*
 * Renders one phrase by many singers by calling sing once per singer and adding the results into a
 * shared buffer. For singer k, a hash yields repeatable draws that vary the voice, the options and
 * a retuned copy of the notes before the call. The finished part is then mixed in at its own
 * delay, and the level is set once, after the loop.
 */
#include "speech/ensemble.h"

#include <algorithm>
#include <cmath>

namespace speech {

namespace {

// The murmur finalizer over k plus the golden-ratio offset, stepped by that offset for each draw.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x85EBCA6Bu;
  x ^= x >> 13;
  x *= 0xC2B2AE35u;
  x ^= x >> 16;
  return x;
}

// The j-th uniform number in −1 .. 1 of singer k.
float draw(std::uint32_t k, std::uint32_t j) {
  // Each kind of variation needs its own j: 0 pitch, 1 onset, 2 vibrato rate, 3 breath, 4 vibrato
  // phase. Sharing one would tie two variations together.
  const std::uint32_t h = mix(k + 0x9E3779B9u + j * 0x9E3779B9u * 2u + j);
  return static_cast<float>(h) * (2.0f / 4294967296.0f) - 1.0f;
}

std::vector<SyllableNote> detuned(std::span<const SyllableNote> notes, float ratio) {
  std::vector<SyllableNote> out(notes.begin(), notes.end());
  for (auto& n : out) {
    // Envelope values are hertz too, so they need the same ratio as the pitch: 14 cents is about
    // 1.0081, turning 440 Hz into 443.6 Hz.
    n.pitch *= ratio;
    for (auto& p : n.pitch_envelope) p.value *= ratio;
  }
  return out;
}

}  // namespace

Ensemble choir(std::uint32_t n) {
  Ensemble e;
  e.voice = {1.085f, 0.36f, 0.135f, 0.35f};
  e.singers = n;
  e.pitch_spread_cents = 14.0f;
  e.formant_spread = 0.12f;
  e.onset_spread = 0.03f;
  e.vibrato_rate_spread = 0.1f;
  e.breath_spread = 0.025f;
  return e;
}

std::vector<float> sing_ensemble(std::span<const SyllableNote> notes, const Ensemble& ensemble,
                                 float sample_rate, const SingOptions& options) {
  std::vector<float> sum;
  const std::uint32_t n = ensemble.singers;
  for (std::uint32_t k = 0; k < n; ++k) {
    Voice v = ensemble.voice;
    // Three singers get -1, 0 and 1; a lone singer gets 0, which also avoids dividing by n - 1 =
    // 0.
    const float spread = n > 1 ? -1.0f + 2.0f * static_cast<float>(k) / static_cast<float>(n - 1) : 0.0f;
    v.formant_scale += spread * ensemble.formant_spread;
    v.breath = std::clamp(v.breath + draw(k, 3) * ensemble.breath_spread, 0.0f, 1.0f);

    SingOptions o = options;
    o.vibrato_rate = options.vibrato_rate * (1.0f + draw(k, 2) * ensemble.vibrato_rate_spread);
    o.vibrato_phase = (draw(k, 4) + 1.0f) * 0.5f;
    // Every singer breathes and hisses its own noise; singer 0 keeps the standard seeds.
    o.breath_seed = options.breath_seed ^ (k == 0 ? 0u : mix(k * 0x9E3779B9u + 1u) | 1u);
    o.noise_seed = options.noise_seed ^ (k == 0 ? 0u : mix(k * 0x9E3779B9u + 2u) | 1u);
    // The XOR can cancel to zero, a state that a xorshift generator never leaves.
    if (o.breath_seed == 0) o.breath_seed = 1;
    if (o.noise_seed == 0) o.noise_seed = 1;

    const float cents = draw(k, 0) * ensemble.pitch_spread_cents;
    const auto voice_notes = detuned(notes, std::pow(2.0f, cents / 1200.0f));
    const std::vector<float> part = sing(voice_notes, v, sample_rate, o);

    // The draw is mapped to 0 .. 1 and a negative spread counts as 0, because the delay becomes an
    // unsigned sample count.
    const float delay_seconds = (draw(k, 1) + 1.0f) * 0.5f * std::max(ensemble.onset_spread, 0.0f);
    const auto delay = static_cast<std::size_t>(delay_seconds * sample_rate);
    if (sum.size() < part.size() + delay) sum.resize(part.size() + delay, 0.0f);
    for (std::size_t i = 0; i < part.size(); ++i) sum[i + delay] += part[i];
  }
  normalize(sum);
  return sum;
}

std::vector<float> sing_choir(std::span<const SyllableNote> notes, std::uint32_t n, float sample_rate) {
  return sing_ensemble(notes, choir(n), sample_rate);
}

}  // namespace speech
