#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "../../support/signal_analysis.h"
#include "music/render/render.h"
#include "music/render/sung_phrase.h"
#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;

track::Sound voice_sound(const char* preset) {
  track::Sound s;
  s.voice = track::SoundVoice{preset, {}, 0};
  return s;
}

track::Note sung(float start, float pitch, float beats, const char* text, bool bound = false) {
  track::Note n = track::Note::plain("orc", start, pitch, beats);
  n.text = text;
  n.text_bound = bound;
  return n;
}

// Fundamental between 80 and 1000 Hz, and the level of one harmonic, at the engine's rate.
double fundamental(const std::vector<float>& x) {
  return lumarel::testing::fundamental(x, util::kSampleRate, 80.0, 1000.0);
}
double level_db(const std::vector<float>& x, double hz) {
  return lumarel::testing::level_db(x, hz, util::kSampleRate);
}

// The first formant of a voiced sound on fundamental f0: the strongest harmonic between 300 and
// 1000 Hz, refined by a parabola through its neighbours' levels.
double first_formant(const std::vector<float>& x, double f0) {
  int best = 0;
  double best_db = -1e9;
  for (int k = 1; k * f0 <= 1000; ++k) {
    if (k * f0 < 300) continue;
    const double db = level_db(x, k * f0);
    if (db > best_db) best_db = db, best = k;
  }
  const double below = level_db(x, (best - 1) * f0), above = level_db(x, (best + 1) * f0);
  const double offset = 0.5 * (below - above) / (below - 2 * best_db + above);
  return (best + offset) * f0;
}

TEST(SungNotes, GhostSingsAAt220HzWithItsFirstFormant) {
  Doc doc;
  doc.sound("orc", voice_sound("ghost"));
  track::Layer layer = layer_of("taunt", {sung(0, -12, 2, "a")});  // one second at 120 bpm
  auto out = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  const auto left = channel(*out, 0);
  ASSERT_GT(left.size(), 40000u);
  const std::vector<float> middle(left.begin() + 11025, left.begin() + 11025 + 16384);
  EXPECT_NEAR(fundamental(middle), 220.0, 220.0 * 0.03);
  for (float x : left) ASSERT_TRUE(std::isfinite(x));
  // The formant is read an octave down, where the harmonics lie close enough to trace it: at 220 Hz a
  // clear voice puts F1 (736 Hz) between two harmonics, one of them in the dip before F2.
  auto low = render_layer(layer_of("taunt", {sung(0, -24, 2, "a")}), tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(low);
  const auto low_left = channel(*low, 0);
  const std::vector<float> low_middle(low_left.begin() + 11025, low_left.begin() + 11025 + 16384);
  EXPECT_NEAR(first_formant(low_middle, 110.0), 800.0 * 0.92, 800.0 * 0.92 * 0.15);
}

TEST(SungNotes, PhrasesGroupByBindingFlagAndSound) {
  Doc doc;
  doc.sound("orc", voice_sound("male"));
  // A bound note continues the phrase; an unbound one opens a new phrase at its own start.
  track::Layer bound = layer_of("l", {sung(0, -12, 1, "ta"), sung(1, -10, 1, "ra", true)});
  track::Layer split = layer_of("l", {sung(0, -12, 1, "ta"), sung(1, -10, 1, "ra")});
  auto a = render_layer(bound, tempo120(), doc.bank, std::nullopt);
  auto b = render_layer(split, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_GT(peak_of(*a), 0.01f);
  EXPECT_GT(peak_of(*b), 0.01f);
  EXPECT_NE(*a, *b);
  // Unsorted input sings in start order: the same as sorted.
  track::Layer reversed = layer_of("l", {sung(1, -10, 1, "ra"), sung(0, -12, 1, "ta")});
  auto c = render_layer(reversed, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, *b);
}

TEST(SungNotes, Errors) {
  Doc doc;
  doc.sound("orc", voice_sound("ghost"));
  doc.sound("alien", voice_sound("martian"));
  struct Case {
    track::Note note;
    const char* message;
  };
  track::Note no_text = track::Note::plain("orc", 0, 0, 1);
  track::Note alien = sung(0, 0, 1, "a");
  alien.sound = "alien";
  const Case cases[] = {
      {no_text, "note on voice sound 'orc' has no text"},
      {alien, "unknown voice 'martian'"},
      {sung(0, 0, 1, "a1"), nullptr},  // a phoneme error: reported as invalid note text
  };
  for (const auto& c : cases) {
    auto r = render_layer(layer_of("l", {c.note}), tempo120(), doc.bank, std::nullopt);
    ASSERT_FALSE(r);
    if (c.message) {
      EXPECT_EQ(r.error().message(), c.message);
    } else {
      EXPECT_EQ(r.error().kind, PlayerError::Kind::InvalidNoteText);
      EXPECT_NE(r.error().message().find("invalid note text: unknown phoneme '1'"), std::string::npos)
          << r.error().message();
    }
  }
}

}  // namespace
}  // namespace music::render
