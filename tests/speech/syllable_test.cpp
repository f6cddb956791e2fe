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

TEST(SyllableTiming, SustainingPhonemesShareWhatTheFixedOnesLeave) {
  expect_lengths("tern", 0.6f, {0.1f, 0.3f, 0.1f, 0.1f});
  // b, l, n, q take 0.4 s; the vowels i and o share the remaining 0.15 s.
  expect_lengths("bilonq", 0.55f, {0.1f, 0.075f, 0.1f, 0.075f, 0.1f, 0.1f});
  // Fricatives and the aspiration are fixed at 0.08 s.
  expect_lengths("has", 0.5f, {0.08f, 0.34f, 0.08f});
  // Without a vowel the sonorants sustain.
  expect_lengths("smn", 0.5f, {0.08f, 0.21f, 0.21f});
}

TEST(SyllableTiming, TooShortForTheFixedLengthsEverythingScalesFromItsNaturalLength) {
  // 0.3 s is not more than t + r + n = 0.3 s: natural lengths (0.6 s in all) times 0.5.
  expect_lengths("tern", 0.3f, {0.05f, 0.15f, 0.05f, 0.05f});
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
