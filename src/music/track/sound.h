// Sounds: the "# Sounds" blocks, the instruments that notes name.
//
//   ## pluck
//   hard_square 0.7 duty 0.25     one harmonic per line: wave[@multiplier] weight [duty w]
//   sine@2 0.05                   shorthands: tri, square (= soft_square), sub, fifth, octave
//   wave my_wave 0.3              a drawn wave of "# Waves"
//   @attack 0.004                 seconds [curve]; also @decay, @release, @sustain level
//   @vibrato 5.5 0.15             rate Hz, depth semitones [wave]
//   @sample "kick.wav" @-12..12   a sample zone (path relative to the document)
//   @voice ghost tilt 0.2         sung by the speech synthesizer
//
// Times in seconds, frequencies in Hz, pitches in semitones, levels linear.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/error.h"
#include "music/track/note.h"
#include "music/track/wave_point.h"
#include "util/result.h"

namespace music::track {

// One oscillator of a sound.
struct Harmonic {
  std::string wave;         // a standard waveform or a "# Waves" name
  float multiplier = 1.0f;  // of the note frequency
  float weight = 0.0f;      // amplitude
  float duty = 0.0f;        // above 0: a pulse of this duty (0..1)
  bool operator==(const Harmonic&) const = default;
};

// A sample file played for pitches low..high (semitones, inclusive).
struct SampleZone {
  std::string path;  // relative to the defining document
  float low = -std::numeric_limits<float>::infinity();
  float high = std::numeric_limits<float>::infinity();
  bool operator==(const SampleZone&) const = default;
};

// Voice parameters of "@voice" (each optional).
struct VoiceOverride {
  std::optional<float> formant_shift;
  std::optional<float> tilt;
  std::optional<float> breathiness;
  std::optional<float> vibrato;
  bool operator==(const VoiceOverride&) const = default;
};

// "@voice preset [formant-shift v] [tilt v] [breathiness v] [vibrato v] [ensemble n]".
struct SoundVoice {
  std::string preset;
  VoiceOverride params;
  std::uint32_t ensemble = 0;  // singer count, 0 = solo
  bool operator==(const SoundVoice&) const = default;
};

// A time with the shape of its segment.
struct TimedCurve {
  float time = 0.0f;  // seconds
  Curve curve = Curve::ease();
  bool operator==(const TimedCurve&) const = default;
};

struct Envelope {
  TimedCurve attack;
  TimedCurve decay;
  TimedCurve release;
  float sustain = 1.0f;  // level factor
  bool operator==(const Envelope&) const = default;
};

// Vibrato or tremolo: depth 0 = off.
struct Lfo {
  float rate = 0.0f;   // Hz
  float depth = 0.0f;  // vibrato: semitones; tremolo: gain
  std::string wave;    // empty = sine
  bool operator==(const Lfo&) const = default;
};

struct Slide {
  float amount = 0.0f;  // semitones
  float time = 0.0f;    // seconds
  bool operator==(const Slide&) const = default;
};

struct Filter {
  float cutoff = 0.0f;      // Hz, 0 = off
  float env_amount = 0.0f;  // Hz added at the note start, falling over env_time
  float env_time = 0.0f;    // seconds
  Curve curve = Curve::ease();
  bool operator==(const Filter&) const = default;
};

struct Sound {
  std::vector<Harmonic> harmonics;
  std::vector<SampleZone> sample_zones;
  std::optional<SoundVoice> voice;
  Arpeggio arpeggio;
  float distortion = 0.0f;
  float detune = 0.0f;
  float vol_jitter = 0.0f;
  float noise = 0.0f;
  float duty_sweep = 0.0f;
  std::uint32_t steps = 0;  // phase quantisation, 0 = off
  Envelope envelope;
  Lfo vibrato;
  Lfo tremolo;
  Slide slide;
  Filter filter;
  float volume = 1.0f;

  bool operator==(const Sound&) const = default;

  // Built-in presets (not reachable from the text format).
  static Sound bass();
  static Sound bass_dirty();
  static Sound guitar();
  static Sound chiptune();

  // Block parser: errors are Line(block line, ...), shifted to document lines by SectionList.
  static util::Result<Sound, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Sound, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  // Renames drawn-wave references (harmonic wave names).
  void rename_references(const document::RenameMap& renames);
};

util::Result<void, ParseError> apply_sound_directive(Sound& sound, std::string_view name,
                                                     std::string_view rest, std::size_t line);
util::Result<void, ParseError> apply_harmonic_line(Sound& sound, std::string_view text, std::size_t line);
// "linear", "ease-in", "ease-out", "ease"; else "unknown curve '{}' (expected ...)".
util::Result<Curve, ParseError> parse_curve(std::string_view word, std::size_t line);

// The six standard waveforms.
bool is_standard_wave(std::string_view name);
// Whether the text after the last "." is wav, ogg, mp3 or flac (any ASCII case).
bool is_audio_filename(std::string_view name);
// For a standard waveform name, a plain instrument of that wave; nullopt for any other name.
std::optional<Sound> default_instrument(std::string_view name);

}  // namespace music::track
