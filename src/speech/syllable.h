// Syllables: phonemes with lengths, ready to be sung on a pitch.
//
// Timing. The sustaining phonemes of a syllable are its vowels, or its sonorants when it has no vowel.
// Every other phoneme has a fixed length (sonorant and stop 0.1 s, fricative and aspiration 0.08 s).
// When the syllable is longer than the fixed lengths add up to, the others get their fixed lengths and
// the sustaining phonemes share the rest equally. Otherwise every phoneme gets its natural length
// (vowel 0.3 s, others as above) scaled so that together they fill the syllable.
//
//   "tern" for 0.6 s: t 0.1, e 0.3, r 0.1, n 0.1
//   "tern" for 0.3 s: t 0.05, e 0.15, r 0.05, n 0.05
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
  float glide_seconds = -1.0f;                 // pitch slide time constant into this note; < 0: the
                                               // rendering's default (SingOptions::glide_seconds)
};

// Parses a syllable (trimmed, one phoneme per character) and splits `length` seconds over its phonemes.
// A negative length counts as 0. Fails with the first phoneme error.
util::Result<SyllableNote, SpeechError> syllable(std::string_view text, float pitch, float length);

// A silent note of `length` seconds.
SyllableNote rest(float length);

}  // namespace speech
