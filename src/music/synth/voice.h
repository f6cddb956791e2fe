// Voice: one note of a synthesized sound as a stream of mono samples at 44,100 Hz.
//
// A voice runs the sound's harmonics (256-entry tables, or a directly computed swept pulse) plus
// white noise through an attack/decay/release envelope, tremolo, distortion, the note's volume
// envelope and an optional swept one-pole low-pass; its pitch follows the note's frequency envelope
// plus slide, vibrato and arpeggio.
//
// Time bases: tremolo, vibrato, arpeggio and slide run on absolute time since the note began; the
// volume envelope, frequency envelope and duty sweep run on the fraction of the nominal note length;
// the filter sweep runs on absolute time against its own length.
//
// Cost: samples are made in blocks, stage by stage. The slow controls (the envelope away from its
// corners and short stages, tremolo, vibrato and the filter sweep's coefficient) are computed at every
// 16th sample and interpolated between, on the same samples however the voice is drawn, so a voice
// gives the same samples drawn one at a time or a block at a time. Within a block, each stage is
// written as loops without running state wherever the arithmetic allows (phases first, then the table
// reads; envelopes segment by segment), so that the compiler runs them several samples at a time;
// the arithmetic of every sample stays that of the one-at-a-time form.
//
// Ownership and threads: a voice owns copies of everything it reads (sound, envelopes, tables), so it
// can be built on one thread and drained on another. Drawing samples never allocates or locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "music/synth/hot_loops.h"
#include "music/synth/waveform.h"
#include "music/track/sound.h"
#include "music/track/wave_point.h"

namespace music::synth {

// Samples in a time span: seconds·44,100 truncated toward zero; negative and NaN give 0, huge values
// saturate.
std::uint64_t seconds_to_samples(double seconds);
// The same in single precision, as sound times are stored (0.01 s gives 441 samples).
std::uint64_t seconds_to_samples(float seconds);

// The highest oscillator frequency a voice runs at, in Hz: four times the sample rate, far above anything
// audible, yet small enough that the phase stays finite over the longest note.
inline constexpr float kMaxVoiceFrequency = 4.0f * static_cast<float>(kSampleRate);

// The vibrato and tremolo tables of a sound (each empty when that modulation is off).
struct LfoTables {
  Wavetable vibrato;
  Wavetable tremolo;
};

// A sound's tables as its voices read them. Phases are fixed-point fractions of a cycle (2^32 to the
// cycle); tables are read through padded copies (one more entry, the first again) so that the
// interpolation never wraps its index, power-of-two tables through pairs (entry, next entry − entry), both
// ends of an interpolation in one load; the vibrato as frequency ratios, 2^(depth·v/12) per entry.
//
// They depend only on the sound, so layer rendering builds them once per sound and every voice of it
// shares them, read-only, from any thread: built per note they cost dozens of allocations and 256
// exponentials a note, and render workers building them at once contended for the allocator.
struct VoiceTables {
  struct Harmonic {
    int table = -1;          // offset of its padded table in `padded`, or −1 when this harmonic is silent
    std::uint32_t size = 0;  // entries of its table (without the pad)
    // For a power-of-two size the table is read from the phase's bits: the index is phase >> shift,
    // the fraction (phase & mask)·scale. shift = 0 for other sizes.
    int shift = 0;
    std::uint32_t mask = 0;
    float scale = 0.0f;
    int pairs_at = -1;  // offset of its table's pairs in `pairs` (power-of-two tables only)
  };
  std::vector<Harmonic> harmonics;  // index-aligned with the sound's harmonics
  std::vector<float> padded;        // every padded table, one after another
  std::vector<float> pairs;         // the power-of-two tables as pairs (entry, next entry − entry)
  int vibrato_offset = -1, tremolo_offset = -1;  // in `padded`; −1 when that modulation is off
  std::uint32_t vibrato_size = 0, tremolo_size = 0;

  // From the sound's harmonic tables (index-aligned with its harmonics; a missing or empty one is silent)
  // and its vibrato and tremolo tables. Reads the sound's harmonic count and vibrato and tremolo depths.
  static std::shared_ptr<const VoiceTables> make(const track::Sound& sound,
                                                 std::span<const Wavetable> harmonic_tables,
                                                 const LfoTables& lfo);
};

// Everything a voice is built from at once (layer rendering and one-shots).
struct VoiceSetup {
  track::Sound sound;
  std::vector<track::WavePoint> frequency_envelope;  // Hz over the note fraction 0..1
  std::vector<track::WavePoint> volume_envelope;     // linear gain over the note fraction
  std::vector<Wavetable> harmonic_tables;            // index-aligned with sound.harmonics
  LfoTables lfo;
  std::uint64_t note_length = 0;  // samples, excluding the release
  // The sound's tables, built once and shared (VoiceTables::make); when given, `harmonic_tables` and
  // `lfo` are not read.
  std::shared_ptr<const VoiceTables> tables;
};

class Voice {
 public:
  explicit Voice(VoiceSetup setup);

  // A flat note of `frequency` Hz lasting `duration` seconds (plus the sound's release), with a flat
  // volume envelope of 1 and no tables: it sounds only its noise and swept pulses until tables are set.
  static Voice make(const track::Sound& sound, float frequency, float duration);
  Voice&& with_tables(std::vector<Wavetable> tables) &&;
  Voice&& with_lfo_tables(Wavetable vibrato, Wavetable tremolo) &&;

  // The next sample, or nothing once the voice has ended.
  std::optional<float> next();
  // Fills `out` from the front; returns how many samples were written (fewer than out.size() only
  // when the voice ended).
  std::size_t fill(std::span<float> out);

  // Samples still to come, and in all (note length + release).
  std::uint64_t remaining() const { return total_ - run_.n; }
  std::uint64_t total_samples() const { return total_; }
  // Total duration in seconds: (note length + release)/44,100.
  double duration_seconds() const { return static_cast<double>(total_) / kSampleRate; }

  const track::Sound& sound() const { return sound_; }

 private:
  // Samples are drawn in blocks of up to kBlock, one stage at a time (pitch, oscillators, gain, filter),
  // so that each stage is a tight loop without the branches of the others.
  static constexpr std::size_t kBlock = 256;

  // The state that changes every sample.
  struct Running {
    std::uint64_t n = 0;                   // position in samples
    float filter = 0.0f;                   // one-pole filter state
    std::uint32_t noise = 0x12345678u;     // noise generator, the same seed in every voice
    float last_fc = -1.0f, last_k = 0.0f;  // the filter coefficient of the last cutoff
    float group_y = 0.0f, group_v = 0.0f;  // a group of four filtered samples cut by a draw
  };

  void prepare();
  void bind_tables();
  LUMAREL_HOT_LOOPS void render_block(float* out, std::size_t count);
  // Stages of render_block, each over `count` samples from run_.n.
  // The progress through the nominal note length of each sample, written to `progress`.
  std::span<const float> progresses(float* progress, std::size_t count) const;
  LUMAREL_HOT_LOOPS void frequencies(double* increment, std::size_t count) const;
  LUMAREL_HOT_LOOPS void oscillators(const double* increment, float* o, std::size_t count);
  LUMAREL_HOT_LOOPS void gains(float* g, std::size_t count) const;
  // The envelope at one sample, and whether the attack (rather than decay·release) set it.
  struct Gain {
    float value = 0.0f;
    bool by_attack = true;
  };
  Gain envelope_gain(std::uint64_t n) const;
  LUMAREL_HOT_LOOPS void exact_gains(float* g, std::uint64_t first, std::size_t count) const;
  LUMAREL_HOT_LOOPS void filter(float* out, std::size_t count);

  // Owned inputs. The tables as given (kept only by a voice that builds its own VoiceTables: made, then
  // given tables) and as read, shared with the other voices of the sound.
  std::vector<track::WavePoint> frequency_envelope_;
  std::vector<track::WavePoint> volume_envelope_;
  track::Sound sound_;
  std::vector<Wavetable> tables_;
  Wavetable vibrato_table_;
  Wavetable tremolo_table_;
  std::shared_ptr<const VoiceTables> read_tables_;

  // Lengths in samples.
  std::uint64_t note_length_ = 0;
  std::uint64_t attack_ = 0, decay_ = 0, release_ = 0, filter_env_ = 0;
  std::uint64_t total_ = 0;

  Running run_;

  // Phases are fixed-point fractions of a cycle (2^32 to the cycle), so they wrap by themselves and
  // carry no rounding from one sample to the next. Tables are read as VoiceTables lays them out.
  struct Osc {
    double multiplier;  // clamped to a range whose phase increments fit 64 bits
    float weight;
    float duty;
    int table;               // offset of its padded table, or −1 when this harmonic is silent
    std::uint32_t size = 0;  // entries of its table (without the pad)
    int shift = 0;           // as in VoiceTables::Harmonic
    std::uint32_t mask = 0;
    float scale = 0.0f;
    std::uint32_t phase = 0;
    std::uint32_t increment = 0;   // per sample, when the frequency never moves
    const float* data = nullptr;   // its padded table in read_tables_ (bind_tables())
    int pairs_at = -1;             // offset of its table's pairs (power-of-two tables only)
    const float* pairs = nullptr;  // bind_tables()
  };
  std::vector<Osc> oscs_;
  std::uint32_t vibrato_size_ = 0, tremolo_size_ = 0;
  const float* vibrato_data_ = nullptr;  // 2^(depth·v/12) per vibrato entry v, padded
  const float* tremolo_data_ = nullptr;
  bool silent_ = false;  // a harmonic multiplier that is not a number
  bool sweep_pulses_ = false;
  bool frequency_moves_ = false;     // frequency envelope, slide, vibrato or arpeggio
  float constant_frequency_ = 0.0f;  // when the frequency envelope has one point
  bool frequency_constant_ = false;
  float constant_volume_ = 0.0f;
  bool volume_constant_ = false;
  double inverse_length_ = 0.0;          // 1/note length, for the progress through the note
  std::uint32_t tremolo_increment_ = 0;  // LFO phase per sample
  std::uint32_t vibrato_increment_ = 0;
  bool arpeggio_active_ = false;
  double arpeggio_step_ = 0.0;  // arpeggio steps per sample
};

}  // namespace music::synth
