/*
 * Renders single notes and short phrases to sample buffers and measures length, level, pitch,
 * formants and periodicity. voice() and note() build the input, sing_note() or render_phrase()
 * turns it into a clip, and window() picks the stretch to measure, away from the edges of a note.
 * Where a setting is under test, two renders are compared with each other, so the checks depend on
 * the difference and not on the exact sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../support/signal_analysis.h"
#include "speech/phrase.h"

namespace speech {
namespace {

namespace test = lumarel::testing;

// No rate is passed to sing_note() or render_phrase(), so this must equal the rate they render at;
// otherwise the expected lengths and pitches would all be off.
constexpr double kRate = 44100.0;

// Sets only the preset and leaves the other settings at their defaults. The name is not checked
// here: "tenor" is refused later, when a note is sung with it.
VoiceSettings voice(std::string preset) {
  VoiceSettings s;
  s.preset = std::move(preset);
  return s;
}

PhraseNote note(double start, float hz, std::string text, double length, bool bound = false) {
  PhraseNote n;
  n.start = start;
  n.frequency = hz;
  n.text = std::move(text);
  n.length = length;
  n.bound = bound;
  return n;
}

// Returns a view into x for a span of seconds, so x must outlive it. The end is clamped to the
// buffer but the start is not, so `from` must lie inside the clip. From 0.2 to 0.7 s is samples
// 8820 to 30870.
std::span<const float> window(const std::vector<float>& x, double from, double to) {
  const auto a = static_cast<std::size_t>(from * kRate);
  const auto b = std::min(static_cast<std::size_t>(to * kRate), x.size());
  return std::span(x).subspan(a, b - a);
}

TEST(SungNote, PitchInSemitonesFromA440) {
  struct Case {
    float semitones;
    // Expected values follow 440 × 2^(semitones / 12): 7 semitones give 440 × 1.4983 = 659.255 Hz.
    double hz;
  } cases[] = {{-12.0f, 220.0}, {0.0f, 440.0}, {12.0f, 880.0}, {-24.0f, 110.0}, {7.0f, 659.255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.semitones);
    EXPECT_NEAR(semitones_to_hz(c.semitones), c.hz, c.hz * 1e-5);
    // The robot preset has no vibrato, so the pitch holds still enough for the 1 % tolerance
    // below.
    auto clip = sing_note(voice("robot"), "a", c.semitones, 0.8f);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples.size(), static_cast<std::size_t>(std::lround(0.8 * kRate)));
    EXPECT_NEAR(clip->duration(), 0.8, 1e-4);
    EXPECT_NEAR(test::fundamental(window(clip->samples, 0.2, 0.7), kRate), c.hz, c.hz * 0.01);
  }
}

TEST(SungNote, UnknownVoicesAndPhonemesFailTheNote) {
  struct Case {
    // In "ju ar!" the space separates syllables and is not reported; the bad letter in the second
    // syllable still fails the whole note.
    std::string preset, text, message;
  } cases[] = {
      {"tenor", "a", "unknown voice 'tenor' (male, female, child, robot, ghost)"},
      {"ghost", "t3rn",
       "unknown phoneme '3' (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f x y + voiced "
       "z w "
       "v, stops p t k b d g, aspiration h)"},
      {"ghost", "ju ar!",
       "unknown phoneme '!' (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f x "
       "y + voiced z w v, stops p t k b d g, aspiration h)"},
  };
  for (const auto& c : cases) {
    auto clip = sing_note(voice(c.preset), c.text, -12.0f, 0.5f);
    ASSERT_FALSE(clip) << c.text;
    EXPECT_EQ(clip.error().message(), c.message);
  }
}

TEST(Phrase, NotesArePlacedAtTheirStartsWithRestsBetween) {
  Phrase p;
  p.notes = {note(1.0, 220.0f, "ma", 0.3), note(1.5, 247.0f, "la", 0.3)};
  auto clip = render_phrase("male", voice("male"), p, 1);
  ASSERT_TRUE(clip);
  // The clip starts with the first note and ends with the last: 0.8 s.
  EXPECT_EQ(clip->samples.size(), static_cast<std::size_t>(std::lround(0.8 * kRate)));
  EXPECT_GT(test::rms(window(clip->samples, 0.05, 0.25)), 0.05);
  // In clip time the first note ends at 0.3 s and the second starts at 0.5 s, so the window leaves
  // 40 ms after the one and 10 ms before the other.
  EXPECT_LT(test::peak(window(clip->samples, 0.34, 0.49)), 1e-3) << "the gap between the notes is silent";
  EXPECT_GT(test::rms(window(clip->samples, 0.55, 0.75)), 0.05);
}

TEST(Phrase, AnOverlappingNoteIsCutWhereTheNextBegins) {
  Phrase p;
  // The first note asks for 1.0 s but the next starts at 0.4 s, so the clip lasts 0.4 + 0.3 = 0.7
  // s. Without the cut it would last 1.0 s.
  p.notes = {note(0.0, 220.0f, "ma", 1.0), note(0.4, 247.0f, "la", 0.3, true)};
  auto clip = render_phrase("male", voice("male"), p, 1);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->samples.size(), static_cast<std::size_t>(std::lround(0.7 * kRate)));
}

TEST(Phrase, SeveralSyllablesOnOneNoteShareItsLength) {
  Phrase one;
  one.notes = {note(0.0, 220.0f, "  ju   ar ", 0.8)};
  Phrase two;
  // The same phrase spelled out: two syllables sharing 0.8 s get 0.4 s each, the second bound to
  // the first. The extra spaces in the other version must not count as syllables.
  two.notes = {note(0.0, 220.0f, "ju", 0.4), note(0.4, 220.0f, "ar", 0.4, true)};
  auto a = render_phrase("female", voice("female"), one, 1);
  auto b = render_phrase("female", voice("female"), two, 1);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->samples.size(), b->samples.size());
  // Compares bits, not nearby values, so both routes must lead to the very same rendering. The
  // size check above has to come first, since the byte count is taken from one buffer only.
  EXPECT_EQ(std::memcmp(a->samples.data(), b->samples.data(), a->samples.size() * sizeof(float)), 0);
}

TEST(Phrase, VolumeScalesTheClipAndAnEnsembleIsNormalized) {
  Phrase p;
  p.notes = {note(0.0, 196.0f, "lain", 0.6)};
  VoiceSettings loud = voice("ghost");
  VoiceSettings soft = loud;
  soft.volume = 0.6f;
  auto a = render_phrase("ghost", loud, p, 1);
  auto b = render_phrase("ghost", soft, p, 1);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->samples.size(), b->samples.size());
  for (std::size_t i = 0; i < a->samples.size(); i += 97)
    EXPECT_FLOAT_EQ(b->samples[i], a->samples[i] * 0.6f);

  auto choir = render_phrase("ghost", soft, p, 3);
  ASSERT_TRUE(choir);
  // The mix of three singers is brought to a peak of 0.9 before the volume applies, which gives
  // 0.54.
  EXPECT_NEAR(test::peak(choir->samples), 0.9 * 0.6, 1e-5);
  EXPECT_GT(choir->samples.size(), a->samples.size() - 1);
}

TEST(Phrase, SungNoteUsesTheSettingsEnsemble) {
  VoiceSettings s = voice("child");
  s.ensemble = 4;
  auto clip = sing_note(s, "lain", -12.0f, 0.5f);
  ASSERT_TRUE(clip);
  // sing_note() takes the number of singers from the settings, where render_phrase() takes it as
  // an argument. At the default volume the peak stays at the ensemble's 0.9.
  EXPECT_NEAR(test::peak(clip->samples), 0.9, 1e-5);
}

// Spread of the pitch over 50 ms windows, as a fraction of the mean.
double pitch_wobble(const std::vector<float>& x) {
  // The extremes start the wrong way round so that the first window sets both. Windows overlap by
  // half, and the clip should last at least 1.2 s. The 150 to 300 Hz limits suit a 220 Hz note and
  // keep out its octaves at 110 and 440 Hz. Readings of 218 and 222 Hz would give 4 / 220 = 0.018.
  double lo = 1e9, hi = 0.0;
  for (double t = 0.2; t + 0.05 < 1.2; t += 0.025) {
    const double f = test::fundamental(window(x, t, t + 0.05), kRate, 150.0, 300.0);
    lo = std::min(lo, f);
    hi = std::max(hi, f);
  }
  return (hi - lo) / (0.5 * (hi + lo));
}

TEST(Phrase, VoiceSettingsShapeTheVoice) {
  // Vibrato: a full vibrato shows in the pitch of a long note; an override of 0 holds it still.
  VoiceSettings still = voice("male");
  still.vibrato = 0.0f;
  VoiceSettings wobbly = voice("male");
  wobbly.vibrato = 1.0f;
  EXPECT_LT(pitch_wobble(sing_note(still, "a", -12.0f, 1.3f)->samples), 0.005);
  EXPECT_GT(pitch_wobble(sing_note(wobbly, "a", -12.0f, 1.3f)->samples), 0.01);

  // Formant shift in semitones: +3 raises the formants by 2^(3/12).
  VoiceSettings shifted = voice("male");
  shifted.formant_shift = 3.0f;
  const double plain_f2 =
      test::median_formant(window(sing_note(voice("male"), "e", -24.0f, 1.0f)->samples, 0.2, 0.9), kRate, 1);
  const double shifted_f2 =
      test::median_formant(window(sing_note(shifted, "e", -24.0f, 1.0f)->samples, 0.2, 0.9), kRate, 1);
  // 2^(3/12) is about 1.189, so the tolerance accepts roughly 1.11 to 1.27 and still fails if the
  // shift has no effect.
  EXPECT_NEAR(shifted_f2 / plain_f2, std::pow(2.0, 3.0 / 12.0), 0.08);

  // Tilt: a darker voice keeps less of its energy in the curvature of the waveform (the highs).
  const auto brightness = [](const std::vector<float>& x) {
    // The second difference grows with frequency, and dividing by the level of the waveform makes
    // the figure independent of loudness.
    std::vector<float> d(x.size() - 2);
    for (std::size_t i = 0; i + 2 < x.size(); ++i) d[i] = x[i + 2] - 2.0f * x[i + 1] + x[i];
    return test::rms(d) / test::rms(x);
  };
  VoiceSettings dark = voice("male");
  dark.tilt = -12.0f;
  VoiceSettings bright = voice("male");
  bright.tilt = 12.0f;
  const double plain = brightness(sing_note(voice("male"), "i", -12.0f, 0.6f)->samples);
  EXPECT_LT(brightness(sing_note(dark, "i", -12.0f, 0.6f)->samples), plain * 0.85);
  EXPECT_GT(brightness(sing_note(bright, "i", -12.0f, 0.6f)->samples), plain * 1.3);

  // Breathiness replaces the preset's breath: a fully breathy robot is noisy, yet still a pulse train.
  VoiceSettings whisper = voice("robot");
  whisper.breathiness = 1.0f;
  // `auto` copies the samples out of the temporary clip; a reference would dangle after this
  // statement.
  const auto clear = sing_note(voice("robot"), "a", -12.0f, 0.6f)->samples;
  const auto breathy = sing_note(whisper, "a", -12.0f, 0.6f)->samples;
  // 44100 / 220 is 200.45, cut to 200, so the lags tried below run from 198 to 202.
  const auto period = static_cast<std::size_t>(kRate / 220.0);
  const auto periodicity_whole = [&](const std::vector<float>& x) {
    // The best match within two samples of the period, which is not a whole number of samples.
    double best = -1.0;
    for (std::size_t lag = period - 2; lag <= period + 2; ++lag) {
      double same = 0.0, energy = 0.0;
      // Covers 0.2 to 0.5 s. The clip has 26460 samples, so i + lag stays in range. An exact
      // repeat scores 1.
      for (std::size_t i = 8820; i + lag < 22050; ++i) {
        same += double{x[i]} * x[i + lag];
        energy += double{x[i]} * x[i];
      }
      best = std::max(best, same / energy);
    }
    return best;
  };
  // Breath hisses above the first formants: there, on the curvature of the waveform, it is heard.
  const auto periodicity = [&](const std::vector<float>& raw) {
    std::vector<float> x(raw.size() - 2);
    for (std::size_t i = 0; i + 2 < raw.size(); ++i) x[i] = raw[i + 2] - 2.0f * raw[i + 1] + raw[i];
    return periodicity_whole(x);
  };
  EXPECT_GT(periodicity(clear), 0.9);
  EXPECT_LT(periodicity(breathy), periodicity(clear) - 0.02);
  EXPECT_GT(periodicity_whole(breathy), 0.6);
}

TEST(Phrase, EmptyPhraseAndEmptyTextAreSilentNotErrors) {
  auto empty = render_phrase("ghost", voice("ghost"), Phrase{}, 1);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->samples.empty());
  Phrase blank;
  // Blank text keeps its time: 0.2 s still yields 8820 samples, all of them exactly zero.
  blank.notes = {note(0.0, 220.0f, "  ", 0.2)};
  auto quiet = render_phrase("ghost", voice("ghost"), blank, 1);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->samples.size(), static_cast<std::size_t>(std::lround(0.2 * kRate)));
  EXPECT_EQ(test::peak(quiet->samples), 0.0);
}

}  // namespace
}  // namespace speech
