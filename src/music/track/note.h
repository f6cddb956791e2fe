// Notes: one note line of a layer or a motif, and the overrides of a placed phrase.
//
//   pad 0 0 8 volume 0.8 glide 2 ease     sound start pitch duration [options]
//     pitch 0 0, 0.3 3, 1 5 linear        indented: pitch or volume curve of the note above
//
// Time in beats, pitch in semitones (0 = the layer's root), volumes are linear factors.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/track/error.h"
#include "music/track/wave_point.h"
#include "util/result.h"

namespace music::track {

// One piece of a note's pitch contour.
struct NoteSegment {
  float change = 0.0f;          // semitones, relative to the previous segment's end
  float length = 0.0f;          // beats
  Curve curve = Curve::ease();  // shape of the change
  bool operator==(const NoteSegment&) const = default;
};

// Arpeggio steps cycled over a note: semitone offsets, `rate` steps per second. Empty = none.
struct Arpeggio {
  std::vector<float> offsets;
  float rate = 0.0f;
  bool empty() const { return offsets.empty(); }
  bool operator==(const Arpeggio&) const = default;
};

struct NoteOverride;

struct Note {
  std::string sound;                    // instrument name; empty in motifs
  std::vector<NoteSegment> segments;    // the contour before the final segment
  NoteSegment final_segment;            // the last segment
  float start = 0.0f;                   // beats
  float pitch = 0.0f;                   // semitones
  float volume = 1.0f;                  // factor
  std::vector<WavePoint> volume_curve;  // positions 0..1 over the note, gain factors; empty = flat
  std::optional<std::string> text;      // a syllable to be sung
  bool text_bound = false;              // text began with "'": continues the phrase of the note before
  Arpeggio arpeggio;                    //
  std::uint32_t repeat = 0;             // 0 and 1 both mean once

  bool operator==(const Note&) const = default;

  // Sum of the segment lengths (the final one included), beats.
  float duration() const;
  // The contour as points over the note: position = elapsed fraction of duration, value =
  // accumulated semitones, curve = the segment's. Empty for a flat note.
  std::vector<WavePoint> pitch_curve() const;
  // Replaces the contour by `points` over the current duration.
  void set_pitch_curve(const std::vector<WavePoint>& points);
  // A copy with the override's fields applied.
  Note with_override(const NoteOverride& override) const;
  void apply_override(const NoteOverride& override);

  // A plain note: one flat final segment of `duration` beats.
  static Note plain(std::string sound, float start, float pitch, float duration);
};

// The inverse of Note::pitch_curve: segments for `points` over `duration` beats (the last one is the
// final segment, which is always present).
std::vector<NoteSegment> trajectory_from_curve(const std::vector<WavePoint>& points, float duration);

// Changes to the note at `index` of a placed phrase (0-based, in the phrase's note order).
struct NoteOverride {
  std::uint32_t index = 0;
  std::optional<float> pitch;
  std::optional<float> start;
  std::optional<float> duration;
  std::optional<float> glide;
  std::optional<float> volume;
  std::optional<std::string> text;
  bool text_bound = false;
  std::optional<std::vector<WavePoint>> pitch_curve;
  bool skip = false;  // the note is not played
  bool operator==(const NoteOverride&) const = default;
};

// "trim <from> <count>": keep only `count` notes from index `from` of the placed phrase.
struct Trim {
  std::uint32_t from = 0;
  std::uint32_t count = 0;
  bool operator==(const Trim&) const = default;
};

// Reads the options after "sound start pitch duration" (or "start pitch duration" in motifs) into
// `note`, whose duration is already set.
util::Result<void, ParseError> parse_note_options(Note& note, std::span<const std::string_view> words,
                                                  std::size_t line);
// An indented "pitch ..." or "volume ..." line applied to `note`.
util::Result<void, ParseError> apply_note_curve(Note& note, std::string_view text, std::size_t line);
// One curve point "x y [curve]"; x within 0..1 and not below `previous`.
util::Result<WavePoint, ParseError> parse_wave_point(std::optional<float> previous, std::string_view text,
                                                     std::size_t line);
// Points separated by ",".
util::Result<std::vector<WavePoint>, ParseError> parse_wave_points(std::string_view text, std::size_t line);
// A quoted text starting at words[at]; advances `at` past the closing quote. Sets `bound` when the
// text began with an apostrophe.
util::Result<std::string, ParseError> read_quoted(std::span<const std::string_view> words, std::size_t& at,
                                                  bool& bound, std::size_t line);

// Writes the options and curve lines of a note (after its leading words) in canonical form.
void serialize_note_tail(const Note& note, std::string& out);
// Writes one indented "note <index> ..." override line.
void serialize_override(const NoteOverride& override, std::string& out);

}  // namespace music::track
