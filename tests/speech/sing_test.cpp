/*
 * Sings lists of syllables straight into sample buffers and checks them by measurement and by
 * comparing repeated renders. syllable() turns text, pitch and length into a note, sing() renders
 * a run of notes with one voice, and sing_choir() mixes several detuned singers. Pitch and
 * formants are read from the steady part of a note, while the click test looks at the joins
 * between phonemes. The remaining tests cover extreme input, normalizing and the make-up of a
 * choir.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../support/signal_analysis.h"
#include "speech/ensemble.h"
#include "speech/phrase.h"
#include "speech/sing.h"

namespace speech {
namespace {

namespace test = lumarel::testing;

// sing() renders at this rate when it is given none; the measurements below rely on the two being
// equal.
constexpr double kRate = 44100.0;

std::vector<float> sing_text(std::string_view preset, std::string_view text, float hz, float seconds) {
  auto note = syllable(text, hz, seconds);
  EXPECT_TRUE(note) << text;
  // sing() takes a run of notes, so the single note is passed as a span of length one over its own
  // storage.
  return sing(std::span(&*note, 1), *Voice::preset(preset));
}

// Returns a view into x, so the buffer has to be kept in a variable while the view is in use.
// Neither end is clamped: `to` must not pass the end of the buffer.
std::span<const float> middle(const std::vector<float>& x, double from, double to) {
  const auto a = static_cast<std::size_t>(from * kRate);
  const auto b = static_cast<std::size_t>(to * kRate);
  return std::span(x).subspan(a, b - a);
}

TEST(Singing, GhostVowelASingsAt220HzWithItsFirstFormantScaledBy092) {
  VoiceSettings ghost;
  ghost.preset = "ghost";
  auto clip = sing_note(ghost, "a", -12.0f, 1.0f);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(test::fundamental(middle(clip->samples, 0.2, 0.9), kRate), 220.0, 220.0 * 0.02);
  // The formant is measured an octave down: on a clear voice at 220 Hz, F1 (736 Hz) falls between two
  // harmonics and linear prediction follows the nearer harmonic rather than the envelope.
  auto low = sing_note(ghost, "a", -24.0f, 1.0f);
  ASSERT_TRUE(low);
  EXPECT_NEAR(test::median_formant(middle(low->samples, 0.2, 0.9), kRate, 0), 800.0 * 0.92,
              800.0 * 0.92 * 0.1);
}

TEST(Singing, EachVowelCarriesItsFirstTwoFormants) {
  struct Case {
    const char* vowel;
    double f1, f2;
  } cases[] = {{"a", 800, 1150}, {"e", 440, 1950}, {"i", 300, 2300}, {"o", 470, 780}, {"u", 300, 850},
               {"@", 500, 1500}, {"ä", 600, 1700}, {"ö", 450, 1500}, {"ü", 300, 1750}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vowel);
    // The male preset has a formant scale of 1.0, so the table's frequencies should appear
    // unscaled. The low pitch of 110 Hz sets the harmonics close together, which lets the
    // measurement follow the formants.
    const auto out = sing_text("male", c.vowel, 110.0f, 1.0f);
    const auto steady = middle(out, 0.2, 0.9);
    EXPECT_NEAR(test::median_formant(steady, kRate, 0), c.f1, c.f1 * 0.15);
    EXPECT_NEAR(test::median_formant(steady, kRate, 1), c.f2, c.f2 * 0.2);
  }
}

TEST(Singing, FormantScaleMovesTheFormants) {
  // The same vowel from a child (× 1.35) sits that much higher than from a man.
  const auto man = sing_text("male", "e", 110.0f, 1.0f);
  const auto child = sing_text("child", "e", 110.0f, 1.0f);
  const double ratio = test::median_formant(middle(child, 0.2, 0.9), kRate, 1) /
                       test::median_formant(middle(man, 0.2, 0.9), kRate, 1);
  // Index 1 is the second formant: 1950 Hz for a man's "e", about 2630 Hz for a child's.
  EXPECT_NEAR(ratio, 1.35, 0.1);
}

TEST(Singing, BufferLengthIsTheSumOfTheNotes) {
  std::vector<SyllableNote> notes = {*syllable("tern", 220.0f, 0.3f), rest(0.05f),
                                     *syllable("bak", 220.0f, 0.45f)};
  // Rests count in full: 0.3 + 0.05 + 0.45 = 0.8 s, which is 35280 samples here and 6400 at 8000
  // Hz.
  EXPECT_EQ(sing(notes, *Voice::preset("male")).size(), static_cast<std::size_t>(std::lround(0.8 * kRate)));
  EXPECT_EQ(sing(notes, *Voice::preset("male"), 8000.0f).size(),
            static_cast<std::size_t>(std::lround(0.8 * 8000)));
  EXPECT_TRUE(sing({}, *Voice::preset("male")).empty());
}

TEST(Singing, NoInputDemandsAnUnboundedBuffer) {
  // A note sings for at most 60 s and nothing starts after 600 s.
  std::vector<SyllableNote> notes(20, rest(1e9f));
  notes.push_back(*syllable("a", 220.0f, std::numeric_limits<float>::infinity()));
  // The low rate keeps the buffer at 1,323,000 samples, where 44100 Hz would need twenty times as
  // many.
  const auto out = sing(notes, *Voice::preset("robot"), 2205.0f);
  EXPECT_EQ(out.size(), static_cast<std::size_t>(600 * 2205));
}

#ifndef NDEBUG
// Built only without NDEBUG. EXPECT_DEATH runs the call in a child process and looks for "2205" in
// what it prints to standard error.
TEST(SingingDeathTest, ASampleRateTooLowForTheResonatorsIsAProgrammingError) {
  const std::vector<SyllableNote> notes = {*syllable("a", 220.0f, 0.1f)};
  EXPECT_DEATH(sing(notes, *Voice::preset("male"), 2000.0f), "2205");
}
#endif

TEST(Singing, SameInputGivesBitIdenticalSamples) {
  std::vector<SyllableNote> notes = {*syllable("sistem", 196.0f, 0.8f), *syllable("hould", 311.0f, 0.4f)};
  // The ghost is a breathy voice, so its noise has to come out the same on each call as well.
  for (const char* preset : {"male", "ghost"}) {
    const auto a = sing(notes, *Voice::preset(preset));
    const auto b = sing(notes, *Voice::preset(preset));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << preset;
  }
  // The spread of the choir's singers in pitch, formants and onset must repeat too.
  const auto a = sing_choir(notes, 3);
  const auto b = sing_choir(notes, 3);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "choir";
}

TEST(Singing, EveryPresetAndWildInputStaysFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<SyllableNote> notes;
  for (const char* text : {"tern", "bak", "ju", "dont", "bilonq", "in", "vis", "sistem", "hould", "äöü",
                           "zwv", "h", "ptkbdg", "scfxy", "mnq"})
    notes.push_back(*syllable(text, 220.0f, 0.2f));
  // Pitches at the edges: 20 kHz lies just below half the sample rate, zero and NaN have no usable
  // period, and the last note of these four lasts 0.1 ms, far less than one period of its 30 Hz.
  notes.push_back(*syllable("a", 20000.0f, 0.1f));
  notes.push_back(*syllable("a", 0.0f, 0.1f));
  notes.push_back(*syllable("a", nan, 0.1f));
  notes.push_back(*syllable("a", 30.0f, 0.0001f));
  SyllableNote odd = *syllable("la", inf, 0.2f);
  odd.volume = nan;
  odd.pitch_envelope = {{0.0f, 100.0f, Curve::Ease}, {0.5f, inf, Curve::Linear}};
  notes.push_back(odd);
  std::vector<Voice> voices;
  for (const char* preset : {"male", "female", "child", "robot", "ghost"})
    voices.push_back(*Voice::preset(preset));
  // These two voices lie outside the presets' range in both directions, one of them with a NaN, to
  // show that sing() copes with values no preset would hand it.
  voices.push_back({0.0f, -1.0f, 5.0f, 100.0f});
  voices.push_back({100.0f, 2.0f, -1.0f, nan});
  for (const Voice& v : voices) {
    for (float tilt : {0.0f, -40.0f, 40.0f}) {
      SingOptions o;
      o.tilt_db = tilt;
      const auto out = sing(notes, v, 44100.0f, o);
      for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out[i]))
            << "sample " << i << " voice scale " << v.formant_scale << " tilt " << tilt;
      }
      // The peak is bounded only without tilt, since a tilt of 40 dB either way may change the
      // level a great deal.
      if (tilt == 0.0f) {
        EXPECT_LT(test::peak(out), 4.0) << "voice scale " << v.formant_scale << " softness " << v.softness;
      }
    }
  }
  // The options are spoiled all at once while voice and rate stay ordinary; only finite samples
  // are asked for, not a particular sound.
  SingOptions wild;
  wild.vibrato_rate = nan;
  wild.vibrato_phase = inf;
  wild.vibrato_amount = nan;
  wild.tilt_db = nan;
  wild.glide_seconds = -inf;
  wild.breath_seed = 0;
  wild.noise_seed = 0;
  const auto out = sing(notes, *Voice::preset("ghost"), 44100.0f, wild);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}

// Phoneme boundaries of a line of notes, in samples.
std::vector<std::size_t> boundaries(const std::vector<SyllableNote>& notes) {
  std::vector<std::size_t> out;
  double t = 0.0;
  for (const auto& n : notes) {
    double p = t;
    for (const auto& ph : n.phonemes) {
      p += ph.seconds;
      out.push_back(static_cast<std::size_t>(std::llround(p * kRate)));
    }
    t += n.length;
  }
  if (!out.empty()) out.pop_back();  // the end of the buffer fades out
  return out;
}

TEST(Singing, PhonemeBoundariesDoNotClick) {
  // Vowels, sonorants, stops, voiced fricatives, the aspiration and syllables sung back to back.
  std::vector<SyllableNote> notes = {*syllable("lamo", 196.0f, 0.5f), *syllable("rujä", 220.0f, 0.5f),
                                     *syllable("bena", 247.0f, 0.5f), *syllable("ziwo", 220.0f, 0.5f),
                                     *syllable("aisa", 262.0f, 0.5f), *syllable("taka", 196.0f, 0.5f),
                                     *syllable("hel", 220.0f, 0.5f)};
  const auto cuts = boundaries(notes);
  for (const char* preset : {"robot", "male", "female", "child", "ghost"}) {
    SCOPED_TRACE(preset);
    // Not const, because the buffer is first measured as sung and then given a step on purpose.
    auto out = sing(notes, *Voice::preset(preset));
    for (std::size_t cut : cuts)
      EXPECT_LT(test::click_ratio(out, cut, kRate), 1.6) << "at " << cut / kRate << " s";

    // The measure does see a click: a step twice the sharpest of the voice's own, between the "a" and
    // the "m" of "lamo".
    double sharpest = 0.0;
    for (std::size_t i = 1; i < out.size(); ++i)
      sharpest = std::max(sharpest, std::abs(double{out[i]} - out[i - 1]));
    // cuts[0] ends the "l" and cuts[1] the "a". Raising everything from there to the end by the
    // same amount makes a single jump at that join and leaves the rest of the waveform's shape
    // alone.
    for (std::size_t i = cuts[1]; i < out.size(); ++i) out[i] += static_cast<float>(2.0 * sharpest);
    EXPECT_GT(test::click_ratio(out, cuts[1], kRate), 1.6);
  }
}

TEST(Singing, StartsFromSilenceAndFadesOutAtTheEnd) {
  const auto out = sing_text("male", "ma", 220.0f, 0.5f);
  EXPECT_LT(std::abs(out.front()), 1e-3f);
  EXPECT_LT(std::abs(out.back()), 1e-3f);
  // Guards the two checks above, which a silent buffer would also pass.
  EXPECT_GT(test::rms(out), 0.05);
}

TEST(Normalize, ScalesThePeakTo09AndLeavesSilenceAlone) {
  std::vector<float> a = {0.1f, -0.3f, 0.2f};
  normalize(a);
  // The largest magnitude sets the gain, whatever its sign: 0.9 / 0.3 = 3, so -0.3 becomes -0.9
  // and 0.1 becomes 0.3.
  EXPECT_FLOAT_EQ(a[1], -0.9f);
  EXPECT_FLOAT_EQ(a[0], 0.3f);
  std::vector<float> silent(100, 0.0f);
  normalize(silent);
  EXPECT_EQ(silent, std::vector<float>(100, 0.0f));
  // A peak of 1.19e-7 counts as silence. Scaling it to 0.9 would amplify it more than seven
  // million times.
  std::vector<float> tiny = {1e-7f, -1.19e-7f};
  normalize(tiny);
  EXPECT_EQ(tiny, (std::vector<float>{1e-7f, -1.19e-7f}));
  std::vector<float> empty;
  normalize(empty);
}

TEST(Ensemble, ChoirSumsDetunedSingersToAPeakOf09) {
  const Ensemble c = choir(4);
  // Each value is the midpoint of the male and female presets, for instance (0.32 + 0.4) / 2 =
  // 0.36.
  EXPECT_EQ(c.voice, (Voice{1.085f, 0.36f, 0.135f, 0.35f}));
  EXPECT_EQ(c.singers, 4u);
  EXPECT_FLOAT_EQ(c.pitch_spread_cents, 14.0f);
  EXPECT_FLOAT_EQ(c.formant_spread, 0.12f);
  EXPECT_FLOAT_EQ(c.onset_spread, 0.03f);

  const std::vector<SyllableNote> notes = {*syllable("lain", 220.0f, 1.0f)};
  const auto solo = sing(notes, c.voice);
  const auto four = sing_choir(notes, 4);
  EXPECT_NEAR(test::peak(four), 0.9, 1e-6);
  EXPECT_GE(four.size(), solo.size());
  // Late singers may lengthen the result by up to the onset spread: 0.03 s is 1323 samples, plus
  // one for rounding.
  EXPECT_LE(four.size(), solo.size() + static_cast<std::size_t>(0.03 * kRate) + 1);
  // Still one pitch: the singers are detuned by cents, not by semitones.
  EXPECT_NEAR(test::fundamental(middle(four, 0.3, 0.7), kRate), 220.0, 220.0 * 0.03);
  // No singers give an empty buffer, while a choir of one is still normalized to 0.9.
  EXPECT_TRUE(sing_choir(notes, 0).empty());
  const auto one = sing_choir(notes, 1);
  EXPECT_NEAR(test::peak(one), 0.9, 1e-6);
}

}  // namespace
}  // namespace speech
