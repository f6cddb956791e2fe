#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/syllable.h"

namespace speech {
namespace {

std::vector<float> lengths(std::string_view text, float seconds) {
  auto s = syllable(text, 220.0f, seconds);
  EXPECT_TRUE(s) << text;
  std::vector<float> out;
  if (s)
    for (const auto& p : s->phonemes) out.push_back(p.seconds);
  return out;
}

void expect_lengths(std::string_view text, float seconds, const std::vector<float>& expected) {
  const auto got = lengths(text, seconds);
  ASSERT_EQ(got.size(), expected.size()) << text;
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-6f) << text << " phoneme " << i;
}

TEST(SyllableTiming, ConsonantsTakeTheirNaturalLengthsAndTheVowelsTheRest) {
  expect_lengths("tern", 0.6f, {0.06f, 0.44f, 0.05f, 0.05f});
  // b, l, n, q take 0.21 s; the vowels i and o share the remaining 0.34 s.
  expect_lengths("bilonq", 0.55f, {0.06f, 0.17f, 0.05f, 0.17f, 0.05f, 0.05f});
  // Fricatives take 0.07 s, the aspiration 0.05 s.
  expect_lengths("has", 0.5f, {0.05f, 0.38f, 0.07f});
  // Without a vowel the sonorants sustain.
  expect_lengths("smn", 0.5f, {0.07f, 0.215f, 0.215f});
}

TEST(SyllableTiming, OnAFastNoteConsonantsShortenAndTheVowelKeepsItsShare) {
  // 0.2 s: t + r + n would take 0.16 s, more than 0.45 of the note; they shorten together to 0.09 s,
  // the stop no shorter than 0.035 s.
  expect_lengths("tern", 0.2f, {0.035f, 0.11f, 0.0275f, 0.0275f});
  // 0.12 s: the consonants keep their shortest lengths (0.075 s) and the vowel the rest.
  expect_lengths("tern", 0.12f, {0.035f, 0.045f, 0.02f, 0.02f});
  // 0.1 s: "ju" sings its vowel for more than half the note.
  expect_lengths("ju", 0.1f, {0.045f, 0.055f});
  // 0.05 s: even the shortest lengths (0.09 s) do not fit; the consonants take 0.75 of the note.
  expect_lengths("dont", 0.05f, {0.0145833f, 0.0125f, 0.0083333f, 0.0145833f});
  // Fricatives only: nothing sustains, so they share the length equally.
  expect_lengths("sfc", 0.3f, {0.1f, 0.1f, 0.1f});
  expect_lengths("tern", -1.0f, {0.0f, 0.0f, 0.0f, 0.0f});
}

TEST(SyllableTiming, PhonemesFillTheSyllableExactly) {
  for (std::string_view text :
       {"tern", "bak", "ju", "dont", "bilonq", "in", "vis", "sistem", "rimembr", "ss", "m"}) {
    for (float seconds : {0.05f, 0.2f, 0.45f, 1.4f}) {
      auto s = syllable(text, 220.0f, seconds);
      ASSERT_TRUE(s);
      float sum = 0.0f;
      for (const auto& p : s->phonemes) sum += p.seconds;
      EXPECT_NEAR(sum, seconds, 1e-5f) << text << " for " << seconds;
      EXPECT_FLOAT_EQ(s->length, seconds);
      EXPECT_FLOAT_EQ(s->pitch, 220.0f);
    }
  }
}

TEST(SyllableTiming, AnEmptySyllableIsSilentAndABadOneFails) {
  auto empty = syllable("   ", 220.0f, 0.4f);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->phonemes.empty());
  EXPECT_FLOAT_EQ(empty->length, 0.4f);
  auto bad = syllable("t3rn", 220.0f, 0.4f);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, SpeechError::Kind::UnknownPhoneme);
  EXPECT_EQ(bad.error().character, U'3');
}

}  // namespace
}  // namespace speech
