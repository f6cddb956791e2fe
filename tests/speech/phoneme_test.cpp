/*
 * Parses phoneme text and voice names and compares the outcome with expected values, down to the
 * full error text. Parsing gives back either a value or an error, so a result is tested before its
 * message is read. Most of the notation checks go through kinds(), which squeezes a whole parse
 * into a short string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/speech.h"  // the umbrella header stands on its own

namespace speech {
namespace {

// Gives one letter per phoneme, with P for stops because S is taken by sonorants: "tern" becomes
// "PVSS". A failed parse returns its message instead, so a mismatch in EXPECT_EQ shows the reason.
std::string kinds(std::string_view text) {
  auto parsed = parse_phonemes(text);
  if (!parsed) return "error: " + parsed.error().message();
  std::string out;
  for (const auto& p : *parsed) {
    switch (p.kind) {
      case PhonemeKind::Vowel:
        out += 'V';
        break;
      case PhonemeKind::Sonorant:
        out += 'S';
        break;
      case PhonemeKind::Fricative:
        out += 'F';
        break;
      case PhonemeKind::Stop:
        out += 'P';
        break;
      case PhonemeKind::Aspiration:
        out += 'H';
        break;
    }
  }
  return out;
}

TEST(Phonemes, EveryLetterOfTheNotationParsesToItsKind) {
  EXPECT_EQ(kinds("aeiou@äöü"), "VVVVVVVVV");
  EXPECT_EQ(kinds("mnlrjq"), "SSSSSS");
  EXPECT_EQ(kinds("scfxyzwv"), "FFFFFFFF");
  EXPECT_EQ(kinds("ptkbdg"), "PPPPPP");
  EXPECT_EQ(kinds("h"), "H");
}

TEST(Phonemes, CaseDoesNotMatterAndTheTextIsTrimmed) {
  EXPECT_EQ(kinds("TERN"), "PVSS");
  EXPECT_EQ(*parse_phonemes("TERN"), *parse_phonemes("tern"));
  EXPECT_EQ(*parse_phonemes("ÄÖÜ"), *parse_phonemes("äöü"));
  // Only the ends are trimmed; a space inside the text is an error, as "te rn" shows below.
  EXPECT_EQ(kinds("  tern\t"), "PVSS");
  EXPECT_EQ(kinds(""), "");
}

TEST(Phonemes, LettersRoundTrip) {
  for (char32_t c : std::u32string(U"aeiou@äöümnlrjqscfxyzwvptkbdgh")) {
    auto p = parse_phoneme(c);
    ASSERT_TRUE(p) << static_cast<unsigned>(c);
    EXPECT_EQ(p->letter(), c);
  }
}

TEST(Phonemes, ErrorsNameTheCharacterAndListTheNotation) {
  // Starts with the closing quote, so each case only has to add the offending character in front.
  const std::string phonemes =
      "' (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f x y + voiced z w v, stops p t k "
      "b d "
      "g, aspiration h)";
  // The first unknown character is the one named: "Xé" gets past x and fails on é. A byte that is
  // not valid UTF-8 is reported as U+FFFD, the bytes EF BF BD.
  struct Case {
    std::string_view text;
    std::string message;
  } cases[] = {
      {"ter1", "unknown phoneme '1" + phonemes},
      {"te rn", "unknown phoneme ' " + phonemes},
      {"ßa", "unknown phoneme 'ß" + phonemes},
      {"Xé", "unknown phoneme 'é" + phonemes},
      {"\xff", "unknown phoneme '\xEF\xBF\xBD" + phonemes},
  };
  for (const auto& c : cases) {
    auto r = parse_phonemes(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message) << c.text;
  }
}

TEST(Phonemes, VowelsAloneHaveTheirOwnError) {
  EXPECT_EQ(*parse_vowel(U'Ö'), Vowel::OUmlaut);
  EXPECT_EQ(*parse_vowel(U'@'), Vowel::Schwa);
  auto r = parse_vowel(U'T');
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown vowel 't' (expected one of a e i o u @ ä ö ü)");
}

TEST(Voices, PresetsByNameInAnyCase) {
  struct Case {
    std::string_view name;
    Voice voice;
  } cases[] = {
      {"male", {1.0f, 0.32f, 0.11f, 0.28f}}, {"Female", {1.17f, 0.4f, 0.16f, 0.42f}},
      {"CHILD", {1.35f, 0.44f, 0.2f, 0.5f}}, {"robot", {1.0f, 0.05f, 0.0f, 0.0f}},
      {"gHoSt", {0.92f, 0.7f, 0.65f, 0.9f}},
  };
  for (const auto& c : cases) {
    auto v = Voice::preset(c.name);
    ASSERT_TRUE(v) << c.name;
    EXPECT_EQ(*v, c.voice) << c.name;
  }
  // Unlike phoneme text, a voice name is not trimmed, and an empty name does not fall back to a
  // default.
  for (std::string_view bad : {"alto", "", "ghost "}) {
    auto v = Voice::preset(bad);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().message(),
              "unknown voice '" + std::string(bad) + "' (male, female, child, robot, ghost)");
  }
}

TEST(Voices, GenderBlendsMaleIntoFemale) {
  EXPECT_EQ(Voice::from_gender(0.0f), *Voice::preset("male"));
  const Voice f = Voice::from_gender(1.0f);
  const Voice female = *Voice::preset("female");
  EXPECT_FLOAT_EQ(f.formant_scale, female.formant_scale);
  EXPECT_FLOAT_EQ(f.softness, female.softness);
  EXPECT_FLOAT_EQ(f.breath, female.breath);
  EXPECT_FLOAT_EQ(f.vibrato, female.vibrato);
  const Voice half = Voice::from_gender(0.5f);
  // Halfway from 1.0 to 1.17 is 1.0 + 0.5 × 0.17 = 1.085.
  EXPECT_FLOAT_EQ(half.formant_scale, 1.085f);
  EXPECT_EQ(Voice::from_gender(7.0f), f) << "gender is clamped to 0 .. 1";
}

}  // namespace
}  // namespace speech
