#include "music/synth/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "music/synth/envelope.h"
#include "music/synth/tables.h"
#include "util/sample_rate.h"

namespace music::synth {
namespace {

using track::Curve;
using track::Harmonic;
using track::Sound;

// A sound of one harmonic, no envelope shaping, volume 1.
Sound plain_sound(const char* wave) {
  Sound s;
  s.harmonics.push_back(Harmonic{wave, 1.0f, 1.0f, 0.0f});
  s.envelope.attack = {0.0f, Curve::linear()};
  s.envelope.decay = {0.0f, Curve::linear()};
  s.envelope.release = {0.0f, Curve::linear()};
  return s;
}

std::vector<float> drain(Voice& v) {
  std::vector<float> out;
  while (auto s = v.next()) out.push_back(*s);
  return out;
}

Voice voice_of(const Sound& sound, float hz, float seconds) {
  NoWaves none;
  auto tables = resolve_waves(none, sound);
  EXPECT_TRUE(tables);
  auto lfo = lfo_tables(none, sound);
  EXPECT_TRUE(lfo);
  return Voice::make(sound, hz, seconds).with_tables(*tables).with_lfo_tables(lfo->vibrato, lfo->tremolo);
}

// Frequency from the rising zero crossings, interpolated between samples.
double measured_frequency(const std::vector<float>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      const double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * double{util::kSampleRate} / (last - first) : 0.0;
}

TEST(Voice, SineAt440HzMeasuredByZeroCrossings) {
  auto v = voice_of(plain_sound("sine"), 440.0f, 1.0);
  const auto s = drain(v);
  ASSERT_EQ(s.size(), util::kSampleRate);
  EXPECT_NEAR(measured_frequency(s), 440.0, 0.05);
  float peak = 0;
  for (float x : s) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.5f, 0.01f);  // the level step halves the oscillator sum
}

TEST(Voice, LongNoteKeepsItsPitch) {
  // Twenty seconds at 1760 Hz: the unwrapped phase grows past 200,000 rad and must not drift.
  auto v = voice_of(plain_sound("sine"), 1760.0f, 20.0);
  std::vector<float> tail;
  float buf[4096];
  while (v.remaining() > util::kSampleRate) v.fill(buf);
  tail = drain(v);
  EXPECT_NEAR(measured_frequency(tail), 1760.0, 0.2);
}

TEST(Voice, LengthsOfNoteAndRelease) {
  Sound s = plain_sound("sine");
  auto silent = voice_of(s, 440.0f, 0.0);
  EXPECT_FALSE(silent.next());
  s.envelope.release = {0.01f, Curve::linear()};
  auto tail = voice_of(s, 440.0f, 0.0);
  EXPECT_EQ(drain(tail).size(), 441u);
  auto full = voice_of(s, 440.0f, 0.5);
  EXPECT_EQ(full.total_samples(), 22050u + 441u);
  EXPECT_DOUBLE_EQ(full.duration_seconds(), (22050.0 + 441.0) / double{util::kSampleRate});
}

TEST(Voice, DecayLongerThanNoteStartsAttenuated) {
  // A constant oscillator (a one-point drawn wave) shows the envelope directly: output = e/2.
  Sound s = plain_sound("dc");
  s.envelope.decay = {0.2f, Curve::linear()};  // D = 8820 samples, note L = 4410
  VoiceSetup setup;
  setup.sound = s;
  setup.frequency_envelope = {{0, 100.0f, Curve::linear()}};
  setup.volume_envelope = {{0, 1.0f, Curve::linear()}};
  setup.harmonic_tables = {Wavetable(256, 1.0f)};
  setup.note_length = 4410;
  Voice v(std::move(setup));
  const auto out = drain(v);
  ASSERT_EQ(out.size(), 4410u);
  EXPECT_NEAR(out.front(), 0.5f * 4410.0f / 8820.0f, 1e-4f);
  EXPECT_NEAR(out.back(), 0.5f * 1.0f / 8820.0f, 1e-5f);
  for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]);
}

TEST(Voice, SilentCases) {
  struct Case {
    const char* what;
    std::vector<track::WavePoint> freq, vol;
    std::vector<Wavetable> tables;
  };
  const Case cases[] = {
      {"empty volume envelope", {{0, 440, Curve::linear()}}, {}, {Wavetable(256, 1.0f)}},
      {"harmonic without table", {{0, 440, Curve::linear()}}, {{0, 1, Curve::linear()}}, {}},
      {"empty table", {{0, 440, Curve::linear()}}, {{0, 1, Curve::linear()}}, {Wavetable{}}},
      // With no frequency envelope the pitch stays at 0 Hz: a sine at phase 0 is silent.
      {"empty frequency envelope", {}, {{0, 1, Curve::linear()}}, {*standard_waveform("sine", 256)}},
  };
  for (const auto& c : cases) {
    VoiceSetup setup{plain_sound("sine"), c.freq, c.vol, c.tables, {}, 1000, nullptr};
    Voice v(std::move(setup));
    const auto out = drain(v);
    ASSERT_EQ(out.size(), 1000u) << c.what;
    for (float x : out) ASSERT_EQ(x, 0.0f) << c.what;
  }
}

TEST(Voice, NoiseOnlySoundsAndRepeatsAcrossVoices) {
  Sound s;
  s.noise = 1.0f;
  auto a = voice_of(s, 440.0f, 0.1);
  auto b = voice_of(s, 880.0f, 0.1);
  const auto na = drain(a), nb = drain(b);
  EXPECT_EQ(na, nb);
  float peak = 0;
  for (float x : na) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.3f);
}

TEST(Voice, FilterAtLowCutoffDampsHighNote) {
  Sound s = plain_sound("saw");
  s.filter.cutoff = 100.0f;
  auto v = voice_of(s, 4000.0f, 0.2);
  const auto out = drain(v);
  float peak = 0;
  for (std::size_t i = 2000; i < out.size(); ++i) peak = std::max(peak, std::fabs(out[i]));
  EXPECT_LT(peak, 0.05f);  // a tenth of the unfiltered 0.5
}

TEST(Voice, SlideStartsAwayAndArrives) {
  Sound s = plain_sound("sine");
  s.slide = {12.0f, 0.05f};  // starts an octave up, arrives after 50 ms
  auto v = voice_of(s, 440.0f, 0.5);
  const auto out = drain(v);
  const std::vector<float> late(out.begin() + 4410, out.end());
  EXPECT_NEAR(measured_frequency(late), 440.0, 0.1);
  const std::vector<float> early(out.begin(), out.begin() + 400);
  EXPECT_GT(measured_frequency(early), 700.0);
}

TEST(Voice, ArpeggioStepsThroughOffsets) {
  Sound s = plain_sound("sine");
  s.arpeggio = {{0.0f, 12.0f}, 10.0f};  // 100 ms per step
  auto v = voice_of(s, 440.0f, 0.4);
  const auto out = drain(v);
  const std::vector<float> second(out.begin() + 4410 + 200, out.begin() + 8820 - 200);
  EXPECT_NEAR(measured_frequency(second), 880.0, 1.0);
}

TEST(Voice, DutySweepWidensPulse) {
  Sound s;
  s.harmonics.push_back(Harmonic{"hard_square", 1.0f, 1.0f, 0.1f});
  s.duty_sweep = 0.8f;
  auto v = voice_of(s, 441.0f, 1.0);
  const auto out = drain(v);
  auto high_share = [&](std::size_t from, std::size_t to) {
    int high = 0;
    for (std::size_t i = from; i < to; ++i) high += out[i] > 0;
    return static_cast<double>(high) / static_cast<double>(to - from);
  };
  EXPECT_NEAR(high_share(0, 1000), 0.1, 0.03);
  EXPECT_NEAR(high_share(43100, util::kSampleRate), 0.9, 0.03);
}

TEST(Voice, SamplesDoNotDependOnHowTheVoiceIsDrawn) {
  // Envelope, tremolo, vibrato and filter sweep are computed at every 16th sample and interpolated;
  // the layer render draws 512 samples at a time, a one-shot whatever the audio callback asks for.
  Sound s;
  s.harmonics = {Harmonic{"saw", 1.0f, 0.5f, 0.0f}, Harmonic{"sine", 2.003f, 0.3f, 0.0f},
                 Harmonic{"triangle", 0.5f, 0.2f, 0.0f}};
  s.envelope.attack = {0.013f, Curve::ease()};
  s.envelope.decay = {0.05f, Curve::in()};
  s.envelope.release = {0.07f, Curve::out()};
  s.envelope.sustain = 0.8f;
  s.tremolo = {3.0f, 0.4f, ""};
  s.vibrato = {5.5f, 0.2f, ""};
  s.filter = {900.0f, 2500.0f, 0.09f, Curve::ease()};
  s.distortion = 0.3f;
  const std::vector<float> whole = [&] {
    auto v = voice_of(s, 330.0f, 0.2f);
    std::vector<float> out(v.total_samples());
    EXPECT_EQ(v.fill(out), out.size());
    return out;
  }();
  for (std::size_t chunk : {1u, 7u, 256u, 1000u}) {
    auto v = voice_of(s, 330.0f, 0.2f);
    std::vector<float> out;
    std::vector<float> part(chunk);
    while (std::size_t got = v.fill(part)) out.insert(out.end(), part.begin(), part.begin() + got);
    ASSERT_EQ(out.size(), whole.size()) << chunk;
    EXPECT_EQ(std::memcmp(out.data(), whole.data(), out.size() * sizeof(float)), 0) << "chunks of " << chunk;
  }
}

TEST(Voice, VoicesSharingTheirSoundsTablesSoundAsWithTablesOfTheirOwn) {
  // Layer rendering builds a sound's tables once and hands them to every note of it. A harmonic read
  // through pairs (256 entries), one through its padded table alone (100 entries), one without a table,
  // and both modulations.
  Sound s;
  s.harmonics = {Harmonic{"saw", 1.0f, 0.5f, 0.0f}, Harmonic{"odd", 3.0f, 0.3f, 0.0f},
                 Harmonic{"none", 2.0f, 0.2f, 0.0f}};
  s.tremolo = {3.0f, 0.4f, ""};
  s.vibrato = {5.5f, 0.2f, ""};
  Wavetable odd(100);
  for (std::size_t i = 0; i < odd.size(); ++i) odd[i] = std::sin(0.37f * static_cast<float>(i * i));
  const std::vector<Wavetable> harmonics = {*standard_waveform("saw", 256), odd, {}};
  const LfoTables lfo{*standard_waveform("sine", 256), *standard_waveform("triangle", 256)};
  const auto shared = VoiceTables::make(s, harmonics, lfo);

  const auto setup = [&](float hz, float seconds, bool share) {
    VoiceSetup v;
    v.sound = s;
    v.frequency_envelope = {{0.0f, hz, Curve::linear()}, {1.0f, hz * 1.5f, Curve::ease()}};
    v.volume_envelope = {{0.0f, 1.0f, Curve::linear()}};
    v.note_length = seconds_to_samples(seconds);
    if (share) {
      v.tables = shared;
    } else {
      v.harmonic_tables = harmonics;
      v.lfo = lfo;
    }
    return v;
  };
  for (const auto& [hz, seconds] : {std::pair{220.0f, 0.3f}, std::pair{587.3f, 0.05f}}) {
    Voice own(setup(hz, seconds, false));
    Voice first(setup(hz, seconds, true));
    Voice copy = first;  // reads the same shared tables
    const auto expected = drain(own);
    ASSERT_GT(expected.size(), 0u);
    for (Voice* v : {&first, &copy}) {
      const auto got = drain(*v);
      ASSERT_EQ(got.size(), expected.size()) << hz;
      EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0) << hz << " Hz";
    }
  }
}

// A voice whose oscillator is a constant 1 (a table of ones), so that its samples are its gains: the
// sound's envelope times the note's volume envelope times half the sound's volume.
Voice constant_voice(const Sound& sound, std::vector<track::WavePoint> volume, std::uint64_t length) {
  VoiceSetup setup;
  setup.sound = sound;
  setup.frequency_envelope = {{0.0f, 440.0f, Curve::linear()}};
  setup.volume_envelope = std::move(volume);
  setup.harmonic_tables = {Wavetable(256, 1.0f)};
  setup.note_length = length;
  return Voice(std::move(setup));
}

TEST(Voice, EnvelopesFollowTheirCurvesSampleBySample) {
  // Stages under 46 ms are computed at every sample; the decay (longer than the note) meets the attack,
  // and the note's volume envelope has eased, linear, zero-length and falling segments.
  Sound s;
  s.harmonics = {Harmonic{"sine", 1.0f, 1.0f, 0.0f}};
  s.envelope.attack = {0.004f, Curve::ease()};
  s.envelope.decay = {0.03f, Curve::in()};
  s.envelope.release = {0.006f, Curve::out()};
  s.envelope.sustain = 0.9f;
  s.volume = 1.0f;
  const std::vector<track::WavePoint> volume = {{0.0f, 0.2f, Curve::ease()},
                                                {0.3f, 1.0f, Curve::linear()},
                                                {0.3f, 0.5f, Curve::out()},
                                                {0.8f, 0.1f, Curve::in()},
                                                {1.0f, 0.6f, Curve::linear()}};
  const std::uint64_t length = 1000;  // samples, shorter than the decay
  const auto attack = seconds_to_samples(s.envelope.attack.time);
  const auto decay = seconds_to_samples(s.envelope.decay.time);
  const auto release = seconds_to_samples(s.envelope.release.time);
  auto v = constant_voice(s, volume, length);
  std::vector<float> out(v.total_samples());
  ASSERT_EQ(v.fill(out), length + release);
  for (std::uint64_t n = 0; n < out.size(); ++n) {
    const float a = n < attack ? shape_curve(Curve::ease(), static_cast<float>(n) / attack) : 1.0f;
    const float d =
        shape_curve(Curve::in(), std::max(1.0f - static_cast<float>(decay + n - length) / decay, 0.0f));
    const float r = n >= length ? shape_curve(Curve::out(),
                                              std::max(1.0f - static_cast<float>(n - length) / release, 0.0f))
                                : 1.0f;
    const float note = sample_envelope(volume, static_cast<float>(n) / length);
    ASSERT_NEAR(out[n], std::min(a, d * r) * 0.9f * note * 0.5f, 2e-6f) << "sample " << n;
  }
  // And the same samples however the voice is drawn.
  for (std::size_t chunk : {1u, 5u, 64u}) {
    auto w = constant_voice(s, volume, length);
    std::vector<float> drawn;
    std::vector<float> part(chunk);
    while (std::size_t got = w.fill(part)) drawn.insert(drawn.end(), part.begin(), part.begin() + got);
    EXPECT_EQ(drawn, out) << "chunks of " << chunk;
  }
}

}  // namespace
}  // namespace music::synth
