#include "music/synth/voice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "music/synth/envelope.h"
#include "music/synth/lanes.h"
#include "util/frames.h"

namespace music::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRate = kSampleRate;

// Fixed-point phases: 2^32 units to the cycle.
constexpr double kPhaseUnits = 4294967296.0;
constexpr double kUnitsPerHz = kPhaseUnits / kRate;  // phase units per sample per hertz
constexpr float kInverseUnits = 1.0f / 4294967296.0f;
// Harmonic multipliers are kept within ±2^28: with frequencies within ±kMaxVoiceFrequency (2^34 phase
// units per sample) an increment stays within ±2^62 and converts to 64 bits exactly.
constexpr double kMaxMultiplier = 268435456.0;

// 2^x. Called per sample for slides, arpeggios and filter sweeps, where the library exp2f dominated
// the voice's cost: 2^x = 2^k · 2^f with k the nearest integer and f in [−½, ½], the series for 2^f to
// the 6th power (relative error below 2e-7).
inline float fast_exp2(float x) {
  const float k = std::floor(x + 0.5f);
  if (!(k > -126.0f && k < 127.0f)) return std::exp2(x);  // out of the fast path's range (or NaN)
  const float f = x - k;
  const float p =
      1.0f +
      f * (0.69314718f +
           f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 0.00015404f)))));
  return p * std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<int>(k) + 127) << 23);
}

// 2^(semitones/12), the frequency ratio of a pitch offset (far under a hundredth of a cent off).
inline float pitch_ratio(float semitones) {
  return fast_exp2(semitones / 12.0f);
}

// A sample position as a double. Positions stay far below 2^63, where the signed conversion (one
// instruction) is exact; the unsigned one is a branchy sequence.
inline double position(std::uint64_t n) {
  return static_cast<double>(static_cast<std::int64_t>(n));
}

// The one-pole coefficient of a cutoff: 1 − e^(−2π·fc/sr).
inline float one_pole_coefficient(float fc) {
  constexpr float kLog2E = 1.44269504f;
  return 1.0f - fast_exp2(static_cast<float>(-kTwoPi * fc / kRate) * kLog2E);
}

// tanh(x) as (e^2x − 1)/(e^2x + 1): the distortion runs per sample, where the library tanhf was the
// costliest call of all. Within 2e-7 of tanh, and ±1 from |x| = 9 on (where tanh rounds to ±1 in
// single precision anyway). NaN gives 0, the silence a sample that is not a number becomes anyway.
//
// In two steps, each a loop of its own over a block: tanh_argument clamps x into ±9 (NaN to 0), and
// tanh_of_clamped evaluates the clamped value. Both loops vectorize; fused into one, the compiler
// branches on the clamp (the clamped ends fold to constants) and the loop runs one sample at a time.
inline float tanh_argument(float x) {
  return x != x ? 0.0f : std::min(std::max(x, -9.0f), 9.0f);
}
inline float tanh_of_clamped(float x) {
  constexpr float kTwoLog2E = 2.88539008f;  // 2·log2(e)
  // 2^y for y within ±26, without branches: k = round(y) by truncating the positive y + 64.5.
  const float y = x * kTwoLog2E;
  const int k = static_cast<int>(y + 64.5f) - 64;
  const float f = y - static_cast<float>(k);
  const float p =
      1.0f +
      f * (0.69314718f +
           f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * (0.00133336f + f * 0.00015404f)))));
  const float t = p * std::bit_cast<float>(static_cast<std::uint32_t>(k + 127) << 23);
  return (t - 1.0f) / (t + 1.0f);
}

// Extreme pitches, vibrato or slide depths overflow the frequency to infinity (or 0·∞ to NaN), and one
// such sample would turn the phase, and every sample after it, into nonsense. The frequency is held
// within ±kMaxVoiceFrequency (NaN counts as 0).
inline float clamp_frequency(float f) {
  if (!(std::fabs(f) <= kMaxVoiceFrequency))
    f = f > 0.0f ? kMaxVoiceFrequency : f < 0.0f ? -kMaxVoiceFrequency : 0.0f;
  return f;
}
// The same without branches, for a loop that vectorizes (alone in its loop: fused with the arithmetic
// around it, the compiler branches on the clamped ends again).
inline float clamp_frequency_select(float f) {
  return f != f ? 0.0f : std::min(std::max(f, -kMaxVoiceFrequency), kMaxVoiceFrequency);
}

// The phase advance of `cycles` per sample, wrapped into one cycle (0 when not finite or absurd).
std::uint32_t phase_increment(double cycles) {
  const double units = cycles * kPhaseUnits;
  if (!(std::fabs(units) < 9.0e18)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(units)));
}

// A padded table (size + 1 entries) at a fixed-point phase, interpolated linearly.
inline float read_padded(const float* table, std::uint32_t size, std::uint32_t phase) {
  const std::uint64_t q = static_cast<std::uint64_t>(phase) * size;
  const std::uint32_t i = static_cast<std::uint32_t>(q >> 32);
  const float frac = static_cast<float>(static_cast<std::uint32_t>(q)) * kInverseUnits;
  const float a = table[i];
  return a + (table[i + 1] - a) * frac;
}

// The same at a cycle fraction c in [0, 1] (quantized phases).
inline float read_padded_at(const float* table, std::uint32_t size, double c) {
  const double x = c * static_cast<double>(size);
  std::uint32_t i = x > 0.0 ? static_cast<std::uint32_t>(x) : 0;
  if (i >= size) i = size - 1;
  const float frac = static_cast<float>(x - static_cast<double>(i));
  const float a = table[i];
  return a + (table[i + 1] - a) * frac;
}

// How a power-of-two table (every table the engine builds) is read from a fixed-point phase: the index
// is the phase's top bits and the fraction the rest, as the general product gives them. Such a table is
// read through its pairs (entry k, entry k+1 − entry k), so that one 8-byte load fetches both.
struct TableBits {
  int shift;
  std::uint32_t mask;
  float scale;
  template <class Osc>
  static TableBits of(const Osc& osc) {
    return {osc.shift, osc.mask, osc.scale};
  }
};

// The linear interpolation a + (b − a)·frac from a pair (a, b − a).
inline float read_pair(const float* pairs, TableBits bits, std::uint32_t phase) {
  const std::uint32_t k = phase >> bits.shift;
  const float frac = static_cast<float>(static_cast<std::int32_t>(phase & bits.mask)) * bits.scale;
  return pairs[2 * k] + pairs[2 * k + 1] * frac;
}

// The phases p0 + i·increment of a block (wrapping), i = 0..count−1.
void fixed_phases(std::uint32_t* __restrict out, std::uint32_t p0, std::uint32_t increment,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = p0 + static_cast<std::uint32_t>(i) * increment;
}

// Four samples in the lanes of a vector (the compiler's vector extension; SSE2 on x86-64). Lane by lane
// the arithmetic is the scalar one, so four at a time give the same samples as one at a time.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = std::int32_t __attribute__((vector_size(16)));
using Pair = float __attribute__((vector_size(8)));

// read_pair at four phases: the four pairs are loaded one by one (a table read has no vector form
// before AVX2) and the interpolation runs on all four lanes.
inline Floats4 read_pairs4(const float* pairs, TableBits bits, const std::uint32_t* phase) {
  Pair p[4];
  Ints4 low;
  for (int j = 0; j < 4; ++j) {
    std::memcpy(&p[j], pairs + 2 * (phase[j] >> bits.shift), sizeof(Pair));
    low[j] = static_cast<std::int32_t>(phase[j] & bits.mask);
  }
  const Floats4 p01 = __builtin_shufflevector(p[0], p[1], 0, 1, 2, 3);
  const Floats4 p23 = __builtin_shufflevector(p[2], p[3], 0, 1, 2, 3);
  const Floats4 a = __builtin_shufflevector(p01, p23, 0, 2, 4, 6);
  const Floats4 d = __builtin_shufflevector(p01, p23, 1, 3, 5, 7);
  const Floats4 frac = __builtin_convertvector(low, Floats4) * bits.scale;
  return a + d * frac;
}

// o[i] += the table at phase[i] times the weight, for one oscillator or two (their sum added at once),
// from precomputed phases: four samples at a time, the last few one by one.
LUMAREL_HOT_LOOPS void add_table_reads(float* __restrict o, const float* __restrict pairs, TableBits bits,
                                       float weight, const std::uint32_t* __restrict phase,
                                       std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4)
    store_lanes(o + i, load_lanes<Floats4>(o + i) + read_pairs4(pairs, bits, phase + i) * weight);
  for (; i < count; ++i) o[i] += read_pair(pairs, bits, phase[i]) * weight;
}
LUMAREL_HOT_LOOPS void add_table_reads(float* __restrict o, const float* __restrict pairs_x, TableBits bits_x,
                                       float weight_x, const std::uint32_t* __restrict phase_x,
                                       const float* __restrict pairs_y, TableBits bits_y, float weight_y,
                                       const std::uint32_t* __restrict phase_y, std::size_t count) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const Floats4 x = read_pairs4(pairs_x, bits_x, phase_x + i) * weight_x;
    const Floats4 y = read_pairs4(pairs_y, bits_y, phase_y + i) * weight_y;
    store_lanes(o + i, load_lanes<Floats4>(o + i) + (x + y));
  }
  for (; i < count; ++i)
    o[i] +=
        read_pair(pairs_x, bits_x, phase_x[i]) * weight_x + read_pair(pairs_y, bits_y, phase_y[i]) * weight_y;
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
    return read(table(curve), x);
  }
  // The table of an eased curve; nullptr for linear.
  const float* table(track::Curve curve) const {
    if (!curve.ease_in && !curve.ease_out) return nullptr;
    return curve.ease_in ? (curve.ease_out ? ease_ : in_) : out_;
  }
  // A curve by its table (nullptr: linear) at x in [0, 1].
  static float read(const float* t, float x) {
    if (!t) return x;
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

// sample_envelope for an envelope of two or more points read at rising x, as voices read them: the
// segment is searched from `k` (the segment of the previous x) on, and shaped through the curve tables.
float envelope_at(const std::vector<track::WavePoint>& points, float x, std::size_t& k) {
  if (x <= points.front().position) return points.front().value;
  while (k + 1 < points.size() && !(x < points[k + 1].position)) ++k;
  if (k + 1 >= points.size()) return points.back().value;
  const track::WavePoint& a = points[k];
  const track::WavePoint& b = points[k + 1];
  const float span = b.position - a.position;
  const float fraction = span <= 0.0f ? 1.0f : (x - a.position) / span;
  return a.value + (b.value - a.value) * kCurveTables.shape(a.curve, fraction);
}

// envelope_at at every x of a block (x rising, as a voice reads its envelopes). Each run of samples
// within one segment is evaluated by a loop that vectorizes, with the same arithmetic as envelope_at;
// a segment whose fraction could leave [0, 1] (points out of order, or not finite) goes sample by sample.
LUMAREL_HOT_LOOPS void envelope_block(const std::vector<track::WavePoint>& points, std::span<const float> x,
                                      float* out) {
  const std::size_t count = x.size();
  const float front = points.front().position;
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < count) {
    if (x[i] <= front) {
      out[i] = points.front().value;
      ++i;
      continue;
    }
    while (k + 1 < points.size() && !(x[i] < points[k + 1].position)) ++k;
    if (k + 1 >= points.size()) {
      out[i] = points.back().value;
      ++i;
      continue;
    }
    const track::WavePoint& a = points[k];
    const track::WavePoint& b = points[k + 1];
    // The samples from i on that envelope_at reads from this segment with a fraction in [0, 1].
    std::size_t end = i + 1;
    while (end < count && x[end] > front && x[end] < b.position && x[end] >= a.position) ++end;
    const float span = b.position - a.position;
    const float from = a.value, rise = b.value - a.value;
    if (span <= 0.0f) {
      std::fill(out + i, out + end, from + rise * kCurveTables.shape(a.curve, 1.0f));
    } else if (!(x[i] >= a.position) || !std::isfinite(span)) {
      for (; i < end; ++i) out[i] = envelope_at(points, x[i], k);
    } else if (const float* table = kCurveTables.table(a.curve)) {
      for (std::size_t j = i; j < end; ++j)
        out[j] = from + rise * CurveTables::read(table, (x[j] - a.position) / span);
    } else {
      for (std::size_t j = i; j < end; ++j) out[j] = from + rise * ((x[j] - a.position) / span);
    }
    i = end;
  }
}

}  // namespace

std::uint64_t seconds_to_samples(double seconds) {
  return util::frames_from_seconds(seconds);
}

std::uint64_t seconds_to_samples(float seconds) {
  const float samples = std::trunc(seconds * static_cast<float>(kSampleRate));
  if (!(samples > 0.0f)) return 0;
  if (samples >= 18446744073709551615.0f) return UINT64_MAX;
  return static_cast<std::uint64_t>(samples);
}

std::shared_ptr<const VoiceTables> VoiceTables::make(const track::Sound& sound,
                                                     std::span<const Wavetable> harmonic_tables,
                                                     const LfoTables& lfo) {
  auto made = std::make_shared<VoiceTables>();
  VoiceTables& t = *made;
  const auto pad = [&t](const Wavetable& table) {
    const int offset = static_cast<int>(t.padded.size());
    t.padded.insert(t.padded.end(), table.begin(), table.end());
    t.padded.push_back(table.front());
    return offset;
  };
  // The pairs (entry k, entry k+1 − entry k) of a power-of-two table, k = 0..size−1, the last pair
  // reaching round to the first entry.
  const auto pair_up = [&t](const Wavetable& table) {
    const int offset = static_cast<int>(t.pairs.size());
    for (std::size_t k = 0; k < table.size(); ++k) {
      const float next = k + 1 < table.size() ? table[k + 1] : table.front();
      t.pairs.push_back(table[k]);
      t.pairs.push_back(next - table[k]);
    }
    return offset;
  };

  t.harmonics.resize(sound.harmonics.size());
  for (std::size_t i = 0; i < sound.harmonics.size(); ++i) {
    if (i >= harmonic_tables.size() || harmonic_tables[i].empty()) continue;
    const Wavetable& table = harmonic_tables[i];
    Harmonic& h = t.harmonics[i];
    h.table = pad(table);
    h.size = static_cast<std::uint32_t>(table.size());
    if (h.size >= 2 && (h.size & (h.size - 1)) == 0) {
      h.pairs_at = pair_up(table);
      h.shift = 32 - std::countr_zero(h.size);
      h.mask = (std::uint32_t{1} << h.shift) - 1;
      h.scale = 1.0f / static_cast<float>(std::uint32_t{1} << h.shift);
    }
  }
  // The vibrato as frequency ratios, 2^(depth·v/12) per table entry: reading the ratio directly spares
  // an exponential per sample; interpolating ratios instead of semitones differs by far less than a
  // thousandth of a cent at vibrato depths.
  if (sound.vibrato.depth > 0.0f && !lfo.vibrato.empty()) {
    Wavetable ratios;
    ratios.reserve(lfo.vibrato.size());
    for (float v : lfo.vibrato) ratios.push_back(std::exp2(sound.vibrato.depth * v / 12.0f));
    t.vibrato_offset = pad(ratios);
    t.vibrato_size = static_cast<std::uint32_t>(ratios.size());
  }
  if (sound.tremolo.depth > 0.0f && !lfo.tremolo.empty()) {
    t.tremolo_offset = pad(lfo.tremolo);
    t.tremolo_size = static_cast<std::uint32_t>(lfo.tremolo.size());
  }
  return made;
}

Voice::Voice(VoiceSetup setup)
    : frequency_envelope_(std::move(setup.frequency_envelope)),
      volume_envelope_(std::move(setup.volume_envelope)),
      sound_(std::move(setup.sound)),
      read_tables_(std::move(setup.tables)),
      note_length_(setup.note_length) {
  if (!read_tables_) {
    tables_ = std::move(setup.harmonic_tables);
    vibrato_table_ = std::move(setup.lfo.vibrato);
    tremolo_table_ = std::move(setup.lfo.tremolo);
  }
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
  read_tables_.reset();
  prepare();
  return std::move(*this);
}

Voice&& Voice::with_lfo_tables(Wavetable vibrato, Wavetable tremolo) && {
  vibrato_table_ = std::move(vibrato);
  tremolo_table_ = std::move(tremolo);
  read_tables_.reset();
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

  if (!read_tables_) read_tables_ = VoiceTables::make(sound_, tables_, {vibrato_table_, tremolo_table_});
  const VoiceTables& tables = *read_tables_;

  oscs_.clear();
  oscs_.reserve(sound_.harmonics.size());
  silent_ = false;
  sweep_pulses_ = sound_.duty_sweep != 0.0f;
  for (std::size_t i = 0; i < sound_.harmonics.size(); ++i) {
    const auto& h = sound_.harmonics[i];
    // A multiplier that is not a number gives no pitch at all: the voice is silent.
    if (!std::isfinite(h.multiplier)) silent_ = true;
    const double multiplier =
        std::isfinite(h.multiplier) ? std::clamp<double>(h.multiplier, -kMaxMultiplier, kMaxMultiplier) : 0.0;
    const VoiceTables::Harmonic read =
        i < tables.harmonics.size() ? tables.harmonics[i] : VoiceTables::Harmonic{};
    Osc osc{multiplier, h.weight, h.duty, read.table};
    osc.size = read.size;
    osc.shift = read.shift;
    osc.mask = read.mask;
    osc.scale = read.scale;
    osc.pairs_at = read.pairs_at;
    oscs_.push_back(osc);
  }

  frequency_constant_ = frequency_envelope_.size() <= 1;
  constant_frequency_ = frequency_envelope_.empty() ? 0.0f : frequency_envelope_.front().value;
  volume_constant_ = volume_envelope_.size() <= 1;
  constant_volume_ = volume_envelope_.empty() ? 0.0f : volume_envelope_.front().value;
  run_.last_fc = -1.0f;

  inverse_length_ = note_length_ == 0 ? 0.0 : 1.0 / static_cast<double>(note_length_);
  tremolo_increment_ = phase_increment(static_cast<double>(sound_.tremolo.rate) / kRate);
  vibrato_increment_ = phase_increment(static_cast<double>(sound_.vibrato.rate) / kRate);
  vibrato_size_ = tables.vibrato_size;
  tremolo_size_ = tables.tremolo_size;
  arpeggio_active_ = !sound_.arpeggio.offsets.empty() && sound_.arpeggio.rate > 0.0f;
  arpeggio_step_ = sound_.arpeggio.rate / kRate;
  bind_tables();

  frequency_moves_ = !frequency_constant_ || sound_.slide.time > 0.0f || vibrato_data_ || arpeggio_active_;
  if (!frequency_moves_) {
    const double f = static_cast<double>(clamp_frequency(constant_frequency_)) * kUnitsPerHz;
    for (Osc& osc : oscs_) osc.increment = phase_increment(osc.multiplier * f / kPhaseUnits);
  }
}

// Points the oscillators and modulations at the shared tables (which never move, so copies of the voice
// read the same).
void Voice::bind_tables() {
  const VoiceTables& tables = *read_tables_;
  for (Osc& osc : oscs_) {
    osc.data = osc.table < 0 ? nullptr : tables.padded.data() + osc.table;
    osc.pairs = osc.pairs_at < 0 ? nullptr : tables.pairs.data() + osc.pairs_at;
  }
  vibrato_data_ = tables.vibrato_offset < 0 ? nullptr : tables.padded.data() + tables.vibrato_offset;
  tremolo_data_ = tables.tremolo_offset < 0 ? nullptr : tables.padded.data() + tables.tremolo_offset;
}

// The progress through the nominal note length (0 at its start, 1 at its end) of each sample.
std::span<const float> Voice::progresses(float* progress, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i)
    progress[i] = note_length_ == 0 ? 0.0f : static_cast<float>(position(run_.n + i) * inverse_length_);
  return {progress, count};
}

// The frequency of each sample, in phase units per sample: the note's frequency envelope, slide,
// vibrato and arpeggio.
LUMAREL_HOT_LOOPS void Voice::frequencies(double* increment, std::size_t count) const {
  if (frequency_constant_ && !(sound_.slide.time > 0.0f) && !arpeggio_active_ && vibrato_data_) {
    // The common case, a held pitch under vibrato, without the branches of the others. The vibrato
    // is read at every 16th sample and interpolated between (its table's own segments span hundreds
    // of samples at vibrato rates), on the same samples however the voice is drawn.
    constexpr std::uint64_t kStride = 16;
    const float f = constant_frequency_;
    const auto ratio = [&](std::uint64_t n) {
      return read_padded(vibrato_data_, vibrato_size_, static_cast<std::uint32_t>(n) * vibrato_increment_);
    };
    float hz[kBlock];
    std::size_t i = 0;
    while (i < count) {
      const std::uint64_t n = run_.n + i;
      const std::uint64_t from = n - n % kStride;
      const float r0 = ratio(from), r1 = ratio(from + kStride);
      const std::size_t end = std::min<std::size_t>(count, i + static_cast<std::size_t>(from + kStride - n));
      for (; i < end; ++i) {
        const float r = r0 + (r1 - r0) * (static_cast<float>(static_cast<std::int32_t>(run_.n + i - from)) *
                                          (1.0f / kStride));
        hz[i] = f * r;
      }
    }
    // clamp_frequency and the conversion in loops of their own, which vectorize.
    for (i = 0; i < count; ++i) hz[i] = clamp_frequency_select(hz[i]);
    for (i = 0; i < count; ++i) increment[i] = static_cast<double>(hz[i]) * kUnitsPerHz;
    return;
  }
  float envelope[kBlock];
  if (!frequency_constant_) {
    float progress[kBlock];
    envelope_block(frequency_envelope_, progresses(progress, count), envelope);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t n = run_.n + i;
    const double nd = position(n);
    float f = frequency_constant_ ? constant_frequency_ : envelope[i];
    float sigma = 0.0f;
    if (sound_.slide.time > 0.0f) {
      const float seconds = static_cast<float>(nd / kRate);
      sigma += std::max(1.0f - seconds / sound_.slide.time, 0.0f) * sound_.slide.amount;
    }
    if (arpeggio_active_) {
      const double step_index = std::floor(arpeggio_step_ * nd);
      const auto& offsets = sound_.arpeggio.offsets;
      sigma += offsets[static_cast<std::size_t>(std::fmod(step_index, static_cast<double>(offsets.size())))];
    }
    if (sigma != 0.0f) f *= pitch_ratio(sigma);
    if (vibrato_data_) {
      f *= read_padded(vibrato_data_, vibrato_size_, static_cast<std::uint32_t>(n) * vibrato_increment_);
    }
    increment[i] = static_cast<double>(clamp_frequency(f)) * kUnitsPerHz;
  }
}

// The noise and the harmonics summed per sample.
LUMAREL_HOT_LOOPS void Voice::oscillators(const double* increment, float* o, std::size_t count) {
  if (sound_.noise > 0.0f) {
    std::uint32_t noise = run_.noise;
    for (std::size_t i = 0; i < count; ++i) {
      noise = noise * 1103515245u + 12345u;
      o[i] = sound_.noise * (static_cast<float>(noise >> 16) / 32768.0f - 1.0f);
    }
    run_.noise = noise;
  } else {
    std::fill(o, o + count, sound_.noise * 0.0f);
  }

  // The phase advance of an oscillator at sample i: from the block's increments when the frequency
  // moves, else its fixed increment (chosen once per loop, not per sample).
  const auto advance = [increment](const Osc& osc, std::size_t i, auto moves) -> std::uint32_t {
    if constexpr (decltype(moves)::value)
      return static_cast<std::uint32_t>(static_cast<std::int64_t>(osc.multiplier * increment[i]));
    else
      return osc.increment;
  };
  // The phase of a power-of-two oscillator at every sample of the block, and its phase after it. Phases
  // wrap exactly, so a fixed increment gives them without the running sum, four at a time.
  const auto phases = [&](Osc& x, std::uint32_t* out, auto moves) {
    if constexpr (decltype(moves)::value) {
      std::uint32_t phase = x.phase;
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = phase;
        phase += advance(x, i, moves);
      }
      x.phase = phase;
    } else {
      fixed_phases(out, x.phase, x.increment, count);
      x.phase += static_cast<std::uint32_t>(count) * x.increment;
    }
  };
  // One power-of-two oscillator, or two at once (the sum and its store shared).
  const auto run_one = [&](Osc& x, auto moves) {
    alignas(16) std::uint32_t px[kBlock];
    phases(x, px, moves);
    add_table_reads(o, x.pairs, TableBits::of(x), x.weight, px, count);
  };
  const auto run_two = [&](Osc& x, Osc& y, auto moves) {
    alignas(16) std::uint32_t px[kBlock], py[kBlock];
    phases(x, px, moves);
    phases(y, py, moves);
    add_table_reads(o, x.pairs, TableBits::of(x), x.weight, px, y.pairs, TableBits::of(y), y.weight, py,
                    count);
  };
  const auto stepper = [&](const Osc& osc) {
    return [&osc, this, &advance](std::size_t i) {
      return frequency_moves_ ? advance(osc, i, std::true_type{}) : advance(osc, i, std::false_type{});
    };
  };

  const std::uint32_t steps = sound_.steps;
  Osc* waiting = nullptr;  // a power-of-two oscillator waiting for a second one
  for (Osc& osc : oscs_) {
    const bool pulse = sweep_pulses_ && osc.duty > 0.0f;
    if (!pulse && !osc.data) continue;
    const float w = osc.weight;
    const auto step = stepper(osc);
    if (pulse || steps > 0) {
      // Swept pulses and quantized phases: per sample, from the cycle fraction.
      std::uint32_t phase = osc.phase;
      for (std::size_t i = 0; i < count; ++i) {
        double c = static_cast<double>(phase) / kPhaseUnits;
        if (steps > 0) c = std::floor(c * steps) / steps;
        if (pulse) {
          const double nd = position(run_.n + i);
          const float progress = note_length_ == 0 ? 0.0f : static_cast<float>(nd * inverse_length_);
          const float u = std::clamp(osc.duty + sound_.duty_sweep * std::min(progress, 1.0f), 0.0f, 1.0f);
          o[i] += c < u ? w : -w;
        } else {
          o[i] += read_padded_at(osc.data, osc.size, c) * w;
        }
        phase += step(i);
      }
      osc.phase = phase;
    } else if (osc.shift > 0) {
      if (waiting) {
        if (frequency_moves_)
          run_two(*waiting, osc, std::true_type{});
        else
          run_two(*waiting, osc, std::false_type{});
        waiting = nullptr;
      } else {
        waiting = &osc;
      }
    } else {
      std::uint32_t phase = osc.phase;
      for (std::size_t i = 0; i < count; ++i) {
        o[i] += read_padded(osc.data, osc.size, phase) * w;
        phase += step(i);
      }
      osc.phase = phase;
    }
  }
  if (waiting) {
    if (frequency_moves_)
      run_one(*waiting, std::true_type{});
    else
      run_one(*waiting, std::false_type{});
  }
}

// The envelope at sample n: min(attack, decay·release), times the sustain level.
Voice::Gain Voice::envelope_gain(std::uint64_t n) const {
  const auto& env = sound_.envelope;
  float a = 1.0f;
  if (n < attack_)
    a = kCurveTables.shape(env.attack.curve, static_cast<float>(n) / static_cast<float>(attack_));
  float d = 1.0f;
  if (decay_ > 0 && decay_ + n > note_length_) {
    const float v = static_cast<float>(decay_ + n - note_length_);
    d = kCurveTables.shape(env.decay.curve, std::max(1.0f - v / static_cast<float>(decay_), 0.0f));
  }
  float r = 1.0f;
  if (n >= note_length_ && release_ > 0) {
    const float into = static_cast<float>(n - note_length_);
    r = kCurveTables.shape(env.release.curve, std::max(1.0f - into / static_cast<float>(release_), 0.0f));
  }
  const float dr = d * r;
  // min(a, d·r), a when the minimum is not a number.
  const bool by_attack = std::isnan(dr) || dr >= a;
  return {(by_attack ? a : dr) * env.sustain, by_attack};
}

// envelope_gain(n).value for the `count` samples from `first` on. Each stage is computed for the whole
// block in a loop of its own (the samples outside the stage get a placeholder, then a gain of 1), so
// the loops vectorize; the arithmetic of every sample is envelope_gain's. Positions are taken as 32-bit
// integers, exact while they stay far below 2^31 (hours of sound); past that, sample by sample.
LUMAREL_HOT_LOOPS void Voice::exact_gains(float* g, std::uint64_t first, std::size_t count) const {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 29;
  if (first + count >= kLimit || attack_ >= kLimit || decay_ >= kLimit || release_ >= kLimit ||
      note_length_ >= kLimit) {
    for (std::size_t i = 0; i < count; ++i) g[i] = envelope_gain(first + i).value;
    return;
  }
  const auto& env = sound_.envelope;
  const std::int32_t n0 = static_cast<std::int32_t>(first);
  const std::int32_t attack = static_cast<std::int32_t>(attack_);
  const std::int32_t decay = static_cast<std::int32_t>(decay_);
  const std::int32_t release = static_cast<std::int32_t>(release_);
  const std::int32_t length = static_cast<std::int32_t>(note_length_);
  // The shaped stage where `in` holds, 1 elsewhere. x holds the stage's fraction, 1 outside it (a
  // table read anywhere in [0, 1] is harmless; its value is dropped).
  const auto shape = [count](track::Curve curve, const std::int32_t* in, float* x) {
    if (const float* table = kCurveTables.table(curve))
      for (std::size_t i = 0; i < count; ++i) x[i] = CurveTables::read(table, x[i]);
    for (std::size_t i = 0; i < count; ++i) x[i] = in[i] ? x[i] : 1.0f;
  };
  // Every quotient is computed for every sample (outside its stage it is dropped, whatever it is), so
  // that the loops hold no conditional division.
  std::int32_t in[kBlock];
  float a[kBlock], d[kBlock], r[kBlock];
  const float fa = static_cast<float>(attack_), fd = static_cast<float>(decay_),
              fr = static_cast<float>(release_);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t n = n0 + static_cast<std::int32_t>(i);
    in[i] = n < attack;
    a[i] = static_cast<float>(n) / fa;
  }
  // (A select of its own: beside the division, the compiler moves the division under the condition.)
  for (std::size_t i = 0; i < count; ++i) a[i] = in[i] ? a[i] : 1.0f;
  shape(env.attack.curve, in, a);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t n = n0 + static_cast<std::int32_t>(i);
    const float x = std::max(1.0f - static_cast<float>(decay + n - length) / fd, 0.0f);
    in[i] = decay > 0 && decay + n > length;
    d[i] = in[i] ? x : 1.0f;
  }
  shape(env.decay.curve, in, d);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t n = n0 + static_cast<std::int32_t>(i);
    const float x = std::max(1.0f - static_cast<float>(n - length) / fr, 0.0f);
    in[i] = n >= length && release > 0;
    r[i] = in[i] ? x : 1.0f;
  }
  shape(env.release.curve, in, r);
  for (std::size_t i = 0; i < count; ++i) {
    const float dr = d[i] * r[i];
    const bool by_attack = dr != dr || dr >= a[i];
    g[i] = (by_attack ? a[i] : dr) * env.sustain;
  }
}

// The envelope times the tremolo per sample: attack, then the decay over the last D samples of the
// note, then the release, all times the sustain level.
LUMAREL_HOT_LOOPS void Voice::gains(float* g, std::size_t count) const {
  const auto& env = sound_.envelope;
  const std::uint64_t first = run_.n, last = run_.n + count - 1;
  const bool steady =
      first >= attack_ && (decay_ == 0 || decay_ + last <= note_length_) && last < note_length_;
  if (steady) {
    std::fill(g, g + count, env.sustain);
  } else {
    // Computed at every 16th sample of the voice and at the corners of the envelope (the ends of the
    // attack, the start of the decay, the note's end), and interpolated between: each piece is a
    // smooth curve over far more than 16 samples, and the pieces fall on the same samples however the
    // voice is drawn.
    constexpr std::uint64_t kStride = 16;
    constexpr std::uint64_t kShortStage = 2048;  // samples, about 46 ms
    const std::uint64_t corners[] = {attack_, note_length_ >= decay_ ? note_length_ - decay_ : 0,
                                     note_length_};
    std::uint64_t known_at = UINT64_MAX;  // where `known` was computed
    Gain known;
    // envelope_gain at the samples of the block up to exact_end, from where a piece first needed it.
    constexpr std::size_t kExactRun = 64;
    float exact[kBlock];
    std::size_t exact_end = 0;
    std::size_t i = 0;
    while (i < count) {
      const std::uint64_t n = first + i;
      std::uint64_t from = n - n % kStride;
      std::uint64_t to = from + kStride;
      for (const std::uint64_t corner : corners) {
        if (corner <= n)
          from = std::max(from, corner);
        else
          to = std::min(to, corner);
      }
      const Gain e0 = from == known_at ? known : envelope_gain(from);
      const Gain e1 = envelope_gain(to);
      known_at = to;  // the next piece starts where this one ends
      known = e1;
      const std::size_t end = std::min<std::size_t>(count, i + static_cast<std::size_t>(to - n));
      // Sample by sample where the attack meets the decay or release within the piece (a short hit
      // whose decay starts before its attack ends), and within stages too short for 16 samples to be
      // a small part of them (a millisecond click).
      const bool short_stage = (from < attack_ && attack_ < kShortStage) ||
                               (decay_ > 0 && decay_ < kShortStage && decay_ + to > note_length_) ||
                               (release_ > 0 && release_ < kShortStage && to > note_length_);
      if (e0.by_attack != e1.by_attack || short_stage) {
        if (end > exact_end) {  // the next few pieces at once
          exact_end = std::min(count, i + kExactRun);
          exact_gains(exact + i, first + i, exact_end - i);
        }
        for (; i < end; ++i) g[i] = exact[i];
        continue;
      }
      const float per = 1.0f / static_cast<float>(to - from);
      for (; i < end; ++i)
        g[i] = e0.value + (e1.value - e0.value) *
                              (static_cast<float>(static_cast<std::int32_t>(first + i - from)) * per);
    }
  }
  if (sound_.tremolo.depth > 0.0f) {
    // The tremolo, a slow LFO, is read at every 16th sample and interpolated between, as the
    // envelope.
    const float depth = sound_.tremolo.depth;
    const auto tremolo = [&](std::uint64_t n) {
      const float lfo = tremolo_data_
                            ? 0.5f + 0.5f * read_padded(tremolo_data_, tremolo_size_,
                                                        static_cast<std::uint32_t>(n) * tremolo_increment_)
                            : 0.5f;
      return 1.0f - depth * lfo;
    };
    constexpr std::uint64_t kStride = 16;
    std::size_t i = 0;
    while (i < count) {
      const std::uint64_t n = first + i;
      const std::uint64_t from = n - n % kStride;
      const float t0 = tremolo(from), t1 = tremolo(from + kStride);
      const std::size_t end = std::min<std::size_t>(count, i + static_cast<std::size_t>(from + kStride - n));
      for (; i < end; ++i)
        g[i] = (t0 + (t1 - t0) * (static_cast<float>(static_cast<std::int32_t>(first + i - from)) *
                                  (1.0f / kStride))) *
               g[i];
    }
  }
}

// The swept one-pole low-pass, in place: y = c·y + k·x with k the coefficient of the cutoff and
// c = 1 − k. The sweep starts at the full envelope amount and falls to none over the envelope length.
LUMAREL_HOT_LOOPS void Voice::filter(float* out, std::size_t count) {
  const auto& f = sound_.filter;
  const std::uint64_t first = run_.n;
  float y = run_.filter;
  std::size_t i = 0;
  if (first < filter_env_) {
    // The coefficient is computed at every 16th sample of the voice and interpolated between, so the
    // exponential runs twice per 16 samples; the steps fall on the same samples however the voice is
    // drawn.
    const float* curve = kCurveTables.table(f.curve);
    const float per_env = 1.0f / static_cast<float>(filter_env_);
    const auto coefficient = [&](std::uint64_t n) {
      const float sweep = 1.0f - std::min(static_cast<float>(position(n)) * per_env, 1.0f);
      const float shaped = sweep == 0.0f ? 0.0f : CurveTables::read(curve, sweep);
      return one_pole_coefficient(std::max(f.cutoff + f.env_amount * shaped, 0.0f));
    };
    constexpr std::uint64_t kStride = 16;
    while (i < count && first + i < filter_env_) {
      const std::uint64_t n = first + i;
      const std::uint64_t from = n - n % kStride;
      const float k0 = coefficient(from), k1 = coefficient(from + kStride);
      const std::size_t end = std::min<std::size_t>(  // the sweep ends at filter_env_ exactly
          count, i + static_cast<std::size_t>(std::min(from + kStride, filter_env_) - n));
      for (; i < end; ++i) {
        const float k = k0 + (k1 - k0) * (static_cast<float>(static_cast<std::int32_t>(first + i - from)) *
                                          (1.0f / kStride));
        y = (1.0f - k) * y + k * out[i];
        out[i] = y;
      }
    }
  }
  if (i < count) {
    // Past the sweep the cutoff holds: in groups of four samples (aligned on the voice's sample count),
    // each from the output before its group, y[g+j] = c^(j+1)·y[g−1] + v[j] with v[0] = k·x[g] and
    // v[j] = c·v[j−1] + k·x[g+j]; the recursion then waits on one multiply-add per four samples
    // instead of one per sample. A group cut by the end of a draw carries y[g−1] and v over to the
    // next, so every sample comes out the same however the voice is drawn. Samples before the first
    // whole group past the sweep run the plain recursion.
    const float fc = std::max(f.cutoff + f.env_amount * 0.0f, 0.0f);
    if (fc != run_.last_fc) {
      run_.last_fc = fc;
      run_.last_k = one_pole_coefficient(fc);
    }
    const float k = run_.last_k;
    const float c = 1.0f - k;
    const float powers[4] = {c, c * c, c * c * c, c * c * c * c};
    float y_group = run_.group_y, v = run_.group_v;
    while (i < count) {
      const std::uint64_t n = first + i;
      const std::uint64_t j = n % 4;
      if (n - j < filter_env_) {  // the group began within the sweep
        y = c * y + k * out[i];
        out[i] = y;
        ++i;
      } else if (j == 0 && i + 4 <= count) {
        const float u0 = k * out[i], u1 = k * out[i + 1], u2 = k * out[i + 2], u3 = k * out[i + 3];
        const float v1 = c * u0 + u1, v2 = c * v1 + u2, v3 = c * v2 + u3;
        out[i] = powers[0] * y + u0;
        out[i + 1] = powers[1] * y + v1;
        out[i + 2] = powers[2] * y + v2;
        out[i + 3] = powers[3] * y + v3;
        y = out[i + 3];
        i += 4;
      } else {
        const float u = k * out[i];
        if (j == 0) {
          y_group = y;
          v = u;
        } else {
          v = c * v + u;
        }
        y = powers[j] * y_group + v;
        out[i] = y;
        ++i;
      }
    }
    run_.group_y = y_group;
    run_.group_v = v;
  }
  run_.filter = y;
}

LUMAREL_HOT_LOOPS void Voice::render_block(float* out, std::size_t count) {
  if (silent_) {
    std::fill(out, out + count, 0.0f);
    run_.n += count;
    return;
  }
  double increment[kBlock];
  float o[kBlock];
  float g[kBlock];
  if (frequency_moves_) frequencies(increment, count);
  oscillators(increment, o, count);
  if (sound_.distortion > 0.0f) {
    const float drive = sound_.distortion + 1.0f;
    for (std::size_t i = 0; i < count; ++i) o[i] = tanh_argument(o[i] * drive);
    for (std::size_t i = 0; i < count; ++i) o[i] = tanh_of_clamped(o[i]);
  }
  gains(g, count);
  const float level = sound_.volume;
  if (volume_constant_) {
    const float volume = constant_volume_;
    for (std::size_t i = 0; i < count; ++i) out[i] = g[i] * o[i] * level * volume * 0.5f;
  } else {
    float progress[kBlock];
    float volume[kBlock];
    envelope_block(volume_envelope_, progresses(progress, count), volume);
    for (std::size_t i = 0; i < count; ++i) out[i] = g[i] * o[i] * level * volume[i] * 0.5f;
  }
  if (sound_.filter.cutoff > 0.0f) filter(out, count);
  // A sample that is not finite (an infinite volume, say) is silence.
  for (std::size_t i = 0; i < count; ++i) out[i] = std::isfinite(out[i]) ? out[i] : 0.0f;
  run_.n += count;
}

std::optional<float> Voice::next() {
  float sample = 0.0f;
  if (fill(std::span<float>(&sample, 1)) == 0) return std::nullopt;
  return sample;
}

std::size_t Voice::fill(std::span<float> out) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining()));
  if (count == 0) return 0;
  for (std::size_t done = 0; done < count;) {
    const std::size_t m = std::min(kBlock, count - done);
    render_block(out.data() + done, m);
    done += m;
  }
  return count;
}

}  // namespace music::synth
