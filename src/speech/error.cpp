/*
 * Turns an error value into display text: the kind selects the sentence, and the offending
 * character is encoded as UTF-8 or the voice name inserted as it is.
 */
#include "speech/error.h"

namespace speech {

namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte carries the sequence length and the top bits, and each following byte six more
    // bits. For ä (0xE4) this gives 0xC3 0xA4.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string SpeechError::character_text() const {
  std::string out;
  // An unknown voice carries character 0, which would otherwise be appended as a NUL byte.
  if (kind != Kind::UnknownVoice) append_utf8(out, character);
  return out;
}

std::string SpeechError::message() const {
  switch (kind) {
    case Kind::UnknownPhoneme:
      return "unknown phoneme '" + character_text() +
             "' (vowels a e i o u @ ä ö ü, sonorants m n l r j q, fricatives s c f x y + voiced z w v, stops "
             "p "
             "t k b d g, aspiration h)";
    case Kind::UnknownVowel:
      return "unknown vowel '" + character_text() + "' (expected one of a e i o u @ ä ö ü)";
    case Kind::UnknownVoice:
      return "unknown voice '" + name + "' (male, female, child, robot, ghost)";
  }
  // Reached only when kind holds a value outside the three enumerators.
  return "unknown speech error";
}

}  // namespace speech
