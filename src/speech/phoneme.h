// Phonemes: the one-letter notation in which sung syllables are written.
//
// One character is one phoneme; case does not matter (the character is lower-cased first, ä ö ü
// included). Text is UTF-8. The notation, by kind:
//
//   Vowel       a e i o u @ ä ö ü        (@ is the neutral vowel, as in "about")
//   Sonorant    m n l r j q              (j as in "yes", q as in "sing")
//   Fricative   s c f x y, voiced z w v  (c "sh", x German "ach", y "th" in "thin";
//                                         z, w, v are the voiced partners of s, f, y)
//   Stop        p t k b d g
//   Aspiration  h
//
// The acoustic tables (formant targets, noise rows, lengths) live in phoneme_tables.h.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "speech/error.h"
#include "util/result.h"

namespace speech {

enum class PhonemeKind : std::uint8_t { Vowel, Sonorant, Fricative, Stop, Aspiration };

// Members of each kind, in table order.
enum class Vowel : std::uint8_t { A, E, I, O, U, Schwa, AUmlaut, OUmlaut, UUmlaut };
enum class Sonorant : std::uint8_t { M, N, L, R, J, Q };
enum class Fricative : std::uint8_t { S, C, F, X, Y, Z, W, V };
enum class Stop : std::uint8_t { P, T, K, B, D, G };

// One phoneme: its kind and its index within the kind's list (always 0 for the aspiration).
struct Phoneme {
  PhonemeKind kind = PhonemeKind::Vowel;
  std::uint8_t index = 0;

  static constexpr Phoneme vowel(Vowel v) { return {PhonemeKind::Vowel, static_cast<std::uint8_t>(v)}; }
  static constexpr Phoneme sonorant(Sonorant s) {
    return {PhonemeKind::Sonorant, static_cast<std::uint8_t>(s)};
  }
  static constexpr Phoneme fricative(Fricative f) {
    return {PhonemeKind::Fricative, static_cast<std::uint8_t>(f)};
  }
  static constexpr Phoneme stop(Stop s) { return {PhonemeKind::Stop, static_cast<std::uint8_t>(s)}; }
  static constexpr Phoneme aspiration() { return {PhonemeKind::Aspiration, 0}; }

  // The notation character of this phoneme (lower case).
  char32_t letter() const;

  bool operator==(const Phoneme&) const = default;
};

// Parsing
// parse_phoneme tries the aspiration, then the vowels, sonorants, fricatives and stops;
// an unknown character fails with SpeechError::UnknownPhoneme.
util::Result<Phoneme, SpeechError> parse_phoneme(char32_t c);
// Only the vowels; anything else fails with SpeechError::UnknownVowel.
util::Result<Vowel, SpeechError> parse_vowel(char32_t c);
// The phonemes of a syllable: the text is trimmed of white space, then read one phoneme per character.
// The first unknown character fails the whole syllable. Invalid UTF-8 reads as U+FFFD (unknown).
util::Result<std::vector<Phoneme>, SpeechError> parse_phonemes(std::string_view text);

// Timing
// The length a consonant takes when the note has room for it, as in speech: stop 0.06 s (closure and
// release), fricative 0.07 s, sonorant and aspiration 0.05 s (a vowel always sustains; its entry here is
// its natural length, 0.3 s).
float fixed_length(PhonemeKind kind);
// The natural length of a phoneme: vowel 0.3 s, otherwise its fixed length.
float natural_length(PhonemeKind kind);
// The shortest a consonant gets on a fast note before the vowel gives up more of its share: stop
// 0.035 s (a closure of 20 ms and a burst), fricative 0.025 s, sonorant and aspiration 0.02 s.
float shortest_length(PhonemeKind kind);

}  // namespace speech
