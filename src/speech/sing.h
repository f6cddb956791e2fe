// Singing: syllable notes in, mono float samples out.
//
// A source-filter singer. A Liljencrants-Fant glottal pulse with a delayed 5 Hz vibrato goes through
// the three formant resonators, whose targets move from phoneme to phoneme, and the two presence
// resonators in series (the tract); its breath and the aspiration go through the three formants side
// by side; a nasal band-pass and anti-resonance shape m, n and q. A note's formants rise a little
// with its pitch, as a singer's larynx rises. Consonants are articulated: stops close (silence),
// burst and, when voiceless, aspirate (a syllable's first p, t or k into its vowel, whose voice sets
// in late), with formant transitions set by their place; fricatives add noise shaped by place; l, r,
// j and w glide through their formants; a diphthong leaves its first vowel early and glides through
// the middle of the pair. Each note's vowel sits on the note's pitch from its first period; the pitch
// slides only into notes that ask for it (tied notes). Loudness changes are smoothed so that nothing
// clicks.
//
// Thread-safety: every function here is pure (no shared state); call from any thread. Rendering
// flushes denormals on the calling thread for its duration and restores the previous mode.
// Determinism: the same notes, voice, rate and options give bit-identical samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "speech/syllable.h"
#include "speech/voice.h"
#include "util/sample_rate.h"

namespace speech {

// Settings of one rendering beyond the voice. The defaults are the game's.
struct SingOptions {
  float vibrato_amount = 0.008f;            // vibrato swing as a fraction of the pitch at Voice::vibrato = 1
                                            // (0.008 is about ±14 cents); 0 disables vibrato
  float vibrato_rate = 5.0f;                // Hz
  float vibrato_phase = 0.0f;               // start of the vibrato cycle, 0 .. 1
  float vibrato_delay = 0.15f;              // seconds into a note before the vibrato fades in (over as
                                            // long again), so short notes are sung straight on pitch
  float tilt_db = 0.0f;                     // shelf above about 1.5 kHz in dB, held to −24 .. 24:
                                            // < 0 darker, > 0 brighter
  float glide_seconds = 0.0f;               // time constant of the pitch slide into each note that does
                                            // not set its own; 0: the note starts on its pitch
  std::uint32_t breath_seed = 0x2545F491u;  // xorshift seed of the breath noise (never 0)
  std::uint32_t noise_seed = 0x9E3779B9u;   // xorshift seed of the consonant noise (never 0)
};

// Sings the notes back to back into one buffer of round(sum of lengths × sample_rate) samples.
// Lengths that are negative or not finite count as 0; a note sings for at most 60 s, and notes that
// would start after 600 s are dropped, so no input can demand an unbounded buffer.
// The sample rate must be at least 2205 Hz (the resonators need room for 1 kHz formants):
// a lower rate is a programming error and asserts.
std::vector<float> sing(std::span<const SyllableNote> notes, const Voice& voice,
                        float sample_rate = util::kSampleRate, const SingOptions& options = {});

// Scales the buffer in place so that its largest absolute sample becomes 0.9. A buffer whose peak is
// 1.19e-7 or less (silence) is left as it is.
void normalize(std::span<float> buffer);

}  // namespace speech
