// Sung phrases: the bridge between the music engine's notes and the singer.
//
// A note of a song or motif may carry a syllable ("tern"). When it plays on a sound that names a voice
// preset, the music engine renders it here instead of running an oscillator. Consecutive notes bound
// into one phrase are sung as one line: the voice keeps going across them and slides between pitches.
//
// The speech module does not know the music engine's Sound: the caller copies the sound's voice
// directive into VoiceSettings (and the sound's volume), and each placed note into a PhraseNote.
//
// Thread-safety: pure functions, any thread (layer rendering calls them from its worker threads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/envelope.h"
#include "speech/error.h"
#include "util/result.h"
#include "util/sample_rate.h"

namespace speech {

// A sound's voice directive: "@voice ghost formant-shift 2 tilt -3 breathiness 0.5 vibrato 0.2 ensemble 4".
struct VoiceSettings {
  std::string preset;                  // voice preset name (male, female, child, robot, ghost)
  std::optional<float> formant_shift;  // semitones; the formant scale is multiplied by 2^(shift/12)
  std::optional<float> tilt;           // dB of high-frequency shelf (−24 .. 24): < 0 darker, > 0 brighter
  std::optional<float> breathiness;    // 0 .. 1, replaces the preset's breath
  std::optional<float> vibrato;        // 0 .. 1, replaces the preset's vibrato depth
  std::uint32_t ensemble = 0;          // singer count; 0 and 1 sing solo
  float volume = 1.0f;                 // the sound's volume, a gain on the sung samples
};

// One sung note of a phrase.
struct PhraseNote {
  double start = 0.0;        // seconds from the phrase's first note (the first note is normally at 0)
  float frequency = 220.0f;  // Hz, used when frequency_envelope is empty
  bool bound = false;        // the note continues the phrase of the note before it
  bool glide = false;        // slide into this note's pitch slowly (a portamento), rather than quickly
  std::string text;          // one or more syllables separated by white space, e.g. "tern" or "ju ar"
  double length = 0.0;       // seconds

  std::vector<EnvelopePoint> frequency_envelope;  // Hz over the note (0 .. 1); empty: `frequency`
  std::vector<EnvelopePoint> volume_envelope;     // gain over the note; empty: flat 1
  float volume = 1.0f;                            // the note's volume factor
};

struct Phrase {
  std::vector<PhraseNote> notes;  // in order of start
};

// A block of mono samples at 44,100 Hz, ready to be mixed.
struct SungClip {
  std::vector<float> samples;

  static constexpr int sample_rate = util::kSampleRate;
  double duration() const { return static_cast<double>(samples.size()) / sample_rate; }
};

// Renders a phrase with a voice preset. Each note's text is split at white space into syllables that
// share the note's length equally; each syllable is timed with `syllable` and the whole line is sung at
// 44,100 Hz (solo, or as an ensemble when `singers` > 1). Gaps between notes are rests; a note that
// overlaps the next is cut where the next begins. The clip starts at the first note's start and ends
// with the last note; its samples are scaled by the settings' volume.
// Fails with the preset's or the first bad phoneme's error; nothing partial is returned.
util::Result<SungClip, SpeechError> render_phrase(std::string_view preset, const VoiceSettings& settings,
                                                  const Phrase& phrase, std::uint32_t singers);

// Sings one syllable text on a pitch in semitones (0 is A 440 Hz, −12 is 220 Hz) for `seconds`, with the
// settings' preset and ensemble size.
util::Result<SungClip, SpeechError> sing_note(const VoiceSettings& settings, std::string_view text,
                                              float semitones, float seconds);

// 440 · 2^(semitones/12).
float semitones_to_hz(float semitones);

}  // namespace speech
