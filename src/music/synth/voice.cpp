#include "music/synth/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "music/synth/envelope.h"

namespace music::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;
constexpr double kPhasePerHz = kTwoPi / kRate;  // radians per sample per hertz

// 2^(semitones/12), the frequency ratio of a pitch offset. Called per sample under vibrato, where the
// library exp2f dominated the voice's cost: 2^x = 2^k · 2^f with k the nearest integer and f in
// [−½, ½], the series for 2^f to the 6th power (relative error below 2e-7, far under a hundredth of a cent).
inline float pitch_ratio(float semitones) {
  const float x = semitones / 12.0f;
  const float k = std::floor(x + 0.5f);
  if (!(k > -126.0f && k < 127.0f)) return std::exp2(x);  // out of the fast path's range (or NaN)
  const float f = x - k;
  const float p =
      1.0f +
      f * (0.69314718f +
           f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 0.00015404f)))));
  return p * std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<int>(k) + 127) << 23);
}

// table_sample on a bound table (size > 0), without the vector indirection.
inline float read_table(const float* table, std::size_t size, double phase) {
  constexpr double kCyclesPerRadian = 1.0 / kTwoPi;
  const double cycles = phase * kCyclesPerRadian;
  const double c = (cycles - std::floor(cycles)) * static_cast<double>(size);
  std::size_t i = c > 0.0 ? static_cast<std::size_t>(c) : 0;
  if (i >= size) i = size - 1;
  const std::size_t j = i + 1 == size ? 0 : i + 1;
  const float a = table[i];
  const float frac = static_cast<float>(c - static_cast<double>(i));
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(table[j] - a) * frac);
}

// shape_curve for the envelope gains, which are shaped on every sample of an attack, decay or
// release: the three eased shapes are read from 1,025-point tables (error below 1e-6, under −120 dB)
// instead of a cosine per sample. Linear needs no table.
class CurveTables {
 public:
  static constexpr int kPoints = 1024;
  CurveTables() {
    for (int i = 0; i <= kPoints; ++i) {
      const float x = static_cast<float>(i) / kPoints;
      in_[i] = shape_curve(track::Curve::in(), x);
      out_[i] = shape_curve(track::Curve::out(), x);
      ease_[i] = shape_curve(track::Curve::ease(), x);
    }
  }
  float shape(track::Curve curve, float x) const {
    if (!curve.ease_in && !curve.ease_out) return x;
    if (!(x >= 0.0f && x <= 1.0f)) return shape_curve(curve, x);  // outside the tables (or NaN)
    const float* t = curve.ease_in ? (curve.ease_out ? ease_ : in_) : out_;
    const float c = x * kPoints;
    const int i = std::min(static_cast<int>(c), kPoints - 1);
    const float frac = c - static_cast<float>(i);
    return t[i] + (t[i + 1] - t[i]) * frac;
  }

 private:
  float in_[kPoints + 1];
  float out_[kPoints + 1];
  float ease_[kPoints + 1];
};

// Built when the program loads, so that no voice (one-shots run on the audio thread) ever waits on a
// first-use guard.
const CurveTables kCurveTables;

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
  prepare();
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
  run_.last_fc = -1.0f;

  inverse_length_ = note_length_ == 0 ? 0.0 : 1.0 / static_cast<double>(note_length_);
  tremolo_step_ = kTwoPi * sound_.tremolo.rate / kRate;
  vibrato_step_ = kTwoPi * sound_.vibrato.rate / kRate;
  // The vibrato as frequency ratios, 2^(depth·v/12) per table entry: reading the ratio directly spares
  // an exponential per sample; interpolating ratios instead of semitones differs by far less than a
  // thousandth of a cent at vibrato depths.
  vibrato_ratio_.clear();
  if (sound_.vibrato.depth > 0.0f) {
    for (float v : vibrato_table_) vibrato_ratio_.push_back(std::exp2(sound_.vibrato.depth * v / 12.0f));
  }
  arpeggio_active_ = !sound_.arpeggio.offsets.empty() && sound_.arpeggio.rate > 0.0f;
  arpeggio_step_ = sound_.arpeggio.rate / kRate;
}

void Voice::bind_tables() {
  for (Osc& osc : oscs_) {
    if (osc.table < 0) continue;
    const Wavetable& table = tables_[static_cast<std::size_t>(osc.table)];
    osc.data = table.data();
    osc.size = table.size();
  }
}

// One sample; the caller has checked that the voice has not ended.
[[gnu::always_inline]] inline float Voice::step(Running& s) const {
  const std::uint64_t n = s.n;
  const float nf = static_cast<float>(n);
  const double nd = static_cast<double>(n);
  const auto& env = sound_.envelope;
  const CurveTables& curves = kCurveTables;

  // Envelope: attack, then the decay over the last D samples of the note, then the release.
  float a = 1.0f;
  if (n < attack_) a = curves.shape(env.attack.curve, nf / static_cast<float>(attack_));
  float d = 1.0f;
  if (decay_ > 0 && decay_ + n > note_length_) {
    const float v = static_cast<float>(decay_ + n - note_length_);
    d = curves.shape(env.decay.curve, std::max(1.0f - v / static_cast<float>(decay_), 0.0f));
  }
  float r = 1.0f;
  if (n >= note_length_ && release_ > 0) {
    const float into = static_cast<float>(n - note_length_);
    r = curves.shape(env.release.curve, std::max(1.0f - into / static_cast<float>(release_), 0.0f));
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
    s.noise = s.noise * 1103515245u + 12345u;
    noise = static_cast<float>(s.noise >> 16) / 32768.0f - 1.0f;
  }

  const float progress = note_length_ == 0 ? 0.0f : static_cast<float>(nd * inverse_length_);
  float o = sound_.noise * noise;
  const std::uint32_t steps = sound_.steps;
  for (const Osc& osc : oscs_) {
    double phi = osc.multiplier * s.phase;
    if (steps > 0) phi = std::floor(phi / kTwoPi * steps) / steps * kTwoPi;
    if (sweep_pulses_ && osc.duty > 0.0f) {
      const float u = std::clamp(osc.duty + sound_.duty_sweep * std::min(progress, 1.0f), 0.0f, 1.0f);
      const double cycles = phi / kTwoPi;
      const double p = cycles - std::trunc(cycles);
      o += p < u ? osc.weight : -osc.weight;
    } else if (osc.size > 0) {
      o += read_table(osc.data, osc.size, phi) * osc.weight;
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
    if (fc != s.last_fc) {  // the exp only when the cutoff moves
      s.last_fc = fc;
      s.last_k = static_cast<float>(1.0 - std::exp(-kTwoPi * fc / kRate));
    }
    s.filter += (out - s.filter) * s.last_k;
    out = s.filter;
  }

  float f = frequency_constant_ ? constant_frequency_ : sample_envelope(frequency_envelope_, progress);
  float sigma = 0.0f;
  if (sound_.slide.time > 0.0f) {
    const float seconds = static_cast<float>(nd / kRate);
    sigma += std::max(1.0f - seconds / sound_.slide.time, 0.0f) * sound_.slide.amount;
  }
  // The vibrato's share, depth·table(2π·rate·n/sr) semitones, is applied as its ratio below.
  const float vibrato = vibrato_ratio_.empty() ? 1.0f : table_sample(vibrato_ratio_, vibrato_step_ * nd);
  if (arpeggio_active_) {
    const double step_index = std::floor(arpeggio_step_ * nd);
    const auto& offsets = sound_.arpeggio.offsets;
    sigma += offsets[static_cast<std::size_t>(std::fmod(step_index, static_cast<double>(offsets.size())))];
  }
  if (sigma != 0.0f) f *= pitch_ratio(sigma);
  f *= vibrato;
  // Extreme pitches, vibrato or slide depths overflow the frequency to infinity (or 0·∞ to NaN), and one
  // such sample would turn the phase, and every sample after it, into NaN. The frequency is held within
  // ±kMaxVoiceFrequency (NaN counts as 0), and a sample that is still not finite (an infinite volume,
  // say) is silence.
  if (!(std::fabs(f) <= kMaxVoiceFrequency))
    f = f > 0.0f ? kMaxVoiceFrequency : f < 0.0f ? -kMaxVoiceFrequency : 0.0f;

  s.phase += kPhasePerHz * f;
  s.n = n + 1;
  return std::isfinite(out) ? out : 0.0f;
}

std::optional<float> Voice::next() {
  if (run_.n >= total_) return std::nullopt;
  bind_tables();
  return step(run_);
}

std::size_t Voice::fill(std::span<float> out) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining()));
  bind_tables();
  Running s = run_;  // a local copy the compiler can keep in registers across the loop
  for (std::size_t i = 0; i < count; ++i) out[i] = step(s);
  run_ = s;
  return count;
}

}  // namespace music::synth
