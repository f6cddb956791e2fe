// Syllables: phonemes with lengths, ready to be sung on a pitch.
//
// Timing. The sustaining phonemes of a syllable are its vowels, or its sonorants when it has no vowel.
// The other phonemes are consonants and take their natural lengths, as in speech (stop 0.06 s,
// fricative 0.07 s, sonorant and aspiration 0.05 s), and the vowels share the rest of the note. On a
// fast note the consonants take at most 0.45 of it, so that the vowel, which carries the word to a
// listener, keeps more than half: they shorten together, none below its shortest length (stop 0.035 s,
// fricative 0.025 s, sonorant and aspiration 0.02 s); when even those do not fit, they take 0.75 of the
// note in proportion to their shortest lengths. A syllable with nothing that sustains shares its length
// in proportion to the natural lengths. So fast syllables stay words.
//
//   "tern" for 0.6 s: t 0.06, e 0.44, r 0.05, n 0.05
//   "tern" for 0.2 s: t 0.035, e 0.11, r 0.0275, n 0.0275 (consonants 0.45 of the note)
#pragma once

#include <string_view>
#include <vector>

#include "speech/envelope.h"
#include "speech/error.h"
#include "speech/phoneme.h"
#include "util/result.h"

namespace speech {

struct TimedPhoneme {
  Phoneme phoneme;
  float seconds = 0.0f;  // >= 0
};

// One sung note: a syllable on a pitch. Notes are sung back to back; a note without phonemes is a rest.
struct SyllableNote {
  std::vector<TimedPhoneme> phonemes;
  float pitch = 220.0f;  // fundamental in Hz (used when pitch_envelope is empty)
  float length = 0.0f;   // seconds; the sum of the phoneme lengths when built by `syllable`

  // Optional shaping, read over the note's length (fraction 0 .. 1):
  std::vector<EnvelopePoint> pitch_envelope;   // Hz; replaces `pitch` when not empty
  std::vector<EnvelopePoint> volume_envelope;  // gain; 1 when empty
  float volume = 1.0f;                         // gain factor on the whole note
  float glide_seconds = -1.0f;                 // pitch slide time constant into this note (for tied
                                               // notes); < 0: the rendering's default
                                               // (SingOptions::glide_seconds, normally no slide)
};

// Parses a syllable (trimmed, one phoneme per character) and splits `length` seconds over its phonemes.
// A negative length counts as 0. Fails with the first phoneme error.
util::Result<SyllableNote, SpeechError> syllable(std::string_view text, float pitch, float length);

// A silent note of `length` seconds.
SyllableNote rest(float length);

}  // namespace speech
