// SpeechError: what can go wrong when text is turned into song.
//
// Every failure of the speech module is one of these values; nothing here throws or aborts on input.
// The display text (`message()`) is fixed English with the offending character or name in single quotes.
#pragma once

#include <string>

namespace speech {

struct SpeechError {
  enum class Kind {
    UnknownPhoneme,  // a character of a syllable that names no phoneme
    UnknownVowel,    // a character read as a vowel that is none
    UnknownVoice,    // a voice preset name that is not one of the five
  };

  Kind kind = Kind::UnknownPhoneme;
  char32_t character = 0;  // the offending character (lower-cased), for the phoneme and vowel kinds
  std::string name;        // the offending preset name, for UnknownVoice

  static SpeechError unknown_phoneme(char32_t c) { return {Kind::UnknownPhoneme, c, {}}; }
  static SpeechError unknown_vowel(char32_t c) { return {Kind::UnknownVowel, c, {}}; }
  static SpeechError unknown_voice(std::string n) { return {Kind::UnknownVoice, 0, std::move(n)}; }

  // The offending character as UTF-8 (empty for UnknownVoice).
  std::string character_text() const;

  // The full display text, for example
  // "unknown vowel 'x' (expected one of a e i o u @ ä ö ü)".
  std::string message() const;

  bool operator==(const SpeechError&) const = default;
};

}  // namespace speech
