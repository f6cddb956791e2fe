#include "music/synth/voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "music/synth/envelope.h"

namespace music::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;
constexpr double kPhasePerHz = kTwoPi / kRate;  // radians per sample per hertz

}  // namespace

std::uint64_t seconds_to_samples(double seconds) {
  const double samples = std::trunc(seconds * kRate);
  if (!(samples > 0.0)) return 0;
  if (samples >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(samples);
}

std::uint64_t seconds_to_samples(float seconds) {
  const float samples = std::trunc(seconds * static_cast<float>(kSampleRate));
  if (!(samples > 0.0f)) return 0;
  if (samples >= 18446744073709551615.0f) return UINT64_MAX;
  return static_cast<std::uint64_t>(samples);
}

Voice::Voice(VoiceSetup setup)
    : frequency_envelope_(std::move(setup.frequency_envelope)),
      volume_envelope_(std::move(setup.volume_envelope)),
      sound_(std::move(setup.sound)),
      tables_(std::move(setup.harmonic_tables)),
      vibrato_table_(std::move(setup.lfo.vibrato)),
      tremolo_table_(std::move(setup.lfo.tremolo)),
      note_length_(setup.note_length) {
  prepare();
}

Voice Voice::make(const track::Sound& sound, float frequency, float duration) {
  VoiceSetup setup;
  setup.sound = sound;
  setup.frequency_envelope = {{0.0f, frequency, track::Curve::linear()}};
  setup.volume_envelope = {{0.0f, 1.0f, track::Curve::linear()}};
  setup.note_length = seconds_to_samples(duration);
  return Voice(std::move(setup));
}

Voice&& Voice::with_tables(std::vector<Wavetable> tables) && {
  tables_ = std::move(tables);
  prepare();
  return std::move(*this);
}

Voice&& Voice::with_lfo_tables(Wavetable vibrato, Wavetable tremolo) && {
  vibrato_table_ = std::move(vibrato);
  tremolo_table_ = std::move(tremolo);
  return std::move(*this);
}

void Voice::prepare() {
  const auto& env = sound_.envelope;
  attack_ = seconds_to_samples(env.attack.time);
  decay_ = seconds_to_samples(env.decay.time);
  release_ = seconds_to_samples(env.release.time);
  filter_env_ = seconds_to_samples(sound_.filter.env_time);
  total_ = note_length_ > UINT64_MAX - release_ ? UINT64_MAX : note_length_ + release_;

  oscs_.clear();
  sweep_pulses_ = sound_.duty_sweep != 0.0f;
  for (std::size_t i = 0; i < sound_.harmonics.size(); ++i) {
    const auto& h = sound_.harmonics[i];
    const bool has_table = i < tables_.size() && !tables_[i].empty();
    oscs_.push_back({h.multiplier, h.weight, h.duty, has_table ? static_cast<int>(i) : -1});
  }

  frequency_constant_ = frequency_envelope_.size() <= 1;
  constant_frequency_ = frequency_envelope_.empty() ? 0.0f : frequency_envelope_.front().value;
  volume_constant_ = volume_envelope_.size() <= 1;
  constant_volume_ = volume_envelope_.empty() ? 0.0f : volume_envelope_.front().value;
  last_fc_ = -1.0f;

  inverse_length_ = note_length_ == 0 ? 0.0 : 1.0 / static_cast<double>(note_length_);
  tremolo_step_ = kTwoPi * sound_.tremolo.rate / kRate;
  vibrato_step_ = kTwoPi * sound_.vibrato.rate / kRate;
  arpeggio_active_ = !sound_.arpeggio.offsets.empty() && sound_.arpeggio.rate > 0.0f;
  arpeggio_step_ = sound_.arpeggio.rate / kRate;
}

std::optional<float> Voice::next() {
  if (n_ >= total_) return std::nullopt;
  return step();
}

std::size_t Voice::fill(std::span<float> out) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining()));
  for (std::size_t i = 0; i < count; ++i) out[i] = step();
  return count;
}

// One sample; the caller has checked that the voice has not ended.
float Voice::step() {
  const std::uint64_t n = n_;
  const float nf = static_cast<float>(n);
  const double nd = static_cast<double>(n);
  const auto& env = sound_.envelope;

  // Envelope: attack, then the decay over the last D samples of the note, then the release.
  float a = 1.0f;
  if (n < attack_) a = shape_curve(env.attack.curve, nf / static_cast<float>(attack_));
  float d = 1.0f;
  if (decay_ > 0 && decay_ + n > note_length_) {
    const float v = static_cast<float>(decay_ + n - note_length_);
    d = shape_curve(env.decay.curve, std::max(1.0f - v / static_cast<float>(decay_), 0.0f));
  }
  float r = 1.0f;
  if (n >= note_length_ && release_ > 0) {
    const float into = static_cast<float>(n - note_length_);
    r = shape_curve(env.release.curve, std::max(1.0f - into / static_cast<float>(release_), 0.0f));
  }
  const float dr = d * r;
  float e = a;
  if (!std::isnan(dr) && !(dr >= a)) e = dr;  // min(a, d·r), a when the minimum is not a number
  e *= env.sustain;

  float tremolo = 1.0f;
  if (sound_.tremolo.depth > 0.0f) {
    const float lfo =
        tremolo_table_.empty() ? 0.5f : 0.5f + 0.5f * table_sample(tremolo_table_, tremolo_step_ * nd);
    tremolo = 1.0f - sound_.tremolo.depth * lfo;
  }

  float noise = 0.0f;
  if (sound_.noise > 0.0f) {
    noise_state_ = noise_state_ * 1103515245u + 12345u;
    noise = static_cast<float>(noise_state_ >> 16) / 32768.0f - 1.0f;
  }

  const float progress = note_length_ == 0 ? 0.0f : static_cast<float>(nd * inverse_length_);
  float o = sound_.noise * noise;
  const std::uint32_t steps = sound_.steps;
  for (const Osc& osc : oscs_) {
    double phi = osc.multiplier * phase_;
    if (steps > 0) phi = std::floor(phi / kTwoPi * steps) / steps * kTwoPi;
    if (sweep_pulses_ && osc.duty > 0.0f) {
      const float u = std::clamp(osc.duty + sound_.duty_sweep * std::min(progress, 1.0f), 0.0f, 1.0f);
      const double cycles = phi / kTwoPi;
      const double p = cycles - std::trunc(cycles);
      o += p < u ? osc.weight : -osc.weight;
    } else if (osc.table >= 0) {
      o += table_sample(tables_[static_cast<std::size_t>(osc.table)], phi) * osc.weight;
    }
  }

  if (sound_.distortion > 0.0f) o = std::tanh(o * (sound_.distortion + 1.0f));

  const float volume = volume_constant_ ? constant_volume_ : sample_envelope(volume_envelope_, progress);
  float out = tremolo * e * o * sound_.volume * volume * 0.5f;

  if (sound_.filter.cutoff > 0.0f) {
    // The sweep starts at the full envelope amount and falls to none over the envelope length.
    const float sweep = filter_env_ == 0 ? 0.0f : 1.0f - std::min(nf / static_cast<float>(filter_env_), 1.0f);
    const float shaped = sweep == 0.0f ? 0.0f : shape_curve(sound_.filter.curve, sweep);
    const float fc = std::max(sound_.filter.cutoff + sound_.filter.env_amount * shaped, 0.0f);
    if (fc != last_fc_) {  // the exp only when the cutoff moves
      last_fc_ = fc;
      last_k_ = static_cast<float>(1.0 - std::exp(-kTwoPi * fc / kRate));
    }
    filter_state_ += (out - filter_state_) * last_k_;
    out = filter_state_;
  }

  float f = frequency_constant_ ? constant_frequency_ : sample_envelope(frequency_envelope_, progress);
  float sigma = 0.0f;
  if (sound_.slide.time > 0.0f) {
    const float seconds = static_cast<float>(nd / kRate);
    sigma += std::max(1.0f - seconds / sound_.slide.time, 0.0f) * sound_.slide.amount;
  }
  if (sound_.vibrato.depth > 0.0f)
    sigma += sound_.vibrato.depth * table_sample(vibrato_table_, vibrato_step_ * nd);
  if (arpeggio_active_) {
    const double step_index = std::floor(arpeggio_step_ * nd);
    const auto& offsets = sound_.arpeggio.offsets;
    sigma += offsets[static_cast<std::size_t>(std::fmod(step_index, static_cast<double>(offsets.size())))];
  }
  if (sigma != 0.0f) f *= std::exp2(sigma / 12.0f);

  phase_ += kPhasePerHz * f;
  n_ = n + 1;
  return out;
}

}  // namespace music::synth
