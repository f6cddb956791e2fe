// Songs: the "# Songs" blocks of a track document.
//
//   ## verse
//   @tempo 132                    bpm, optionally an end bpm: "@tempo 100 132" ramps over the song
//   @length 16                    beats
//   @signature 4                  beats per bar [beat unit]
//   @param fury 0                 a game parameter and its default
//   @marker 8 drop                a named beat
//   @layer verse_Drums            layers to play, in order
//   @jump rush if fury > 0.6      where to go at the end, first match wins
//   @jump-at drop boss if boss > 0
//   @jump boss if boss > 0 at bar   also taken on any bar line (or "at beat": any beat) before the end
//   @jump-at 8 rush at bar          from beat 8 on, on every bar line
//
// Time is in beats (beat 0 = the start of the song).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/error.h"
#include "music/track/passes.h"
#include "util/result.h"

namespace music::track {

struct Marker {
  std::string name;
  float beat = 0.0f;
  bool operator==(const Marker&) const = default;
};

// A beat, or the name of a marker. Read from one word: a number is a beat, anything else a name.
struct SongPosition {
  std::variant<float, std::string> value;

  static SongPosition from_text(std::string_view word);
  std::string to_text() const;
  bool is_beat() const { return value.index() == 0; }
  // The beat, or for a marker name the beat of its first marker in `markers`; nullopt when none.
  std::optional<float> beat_in(const std::vector<Marker>& markers) const;
  bool operator==(const SongPosition&) const = default;
};

// The tempo curve of a song: the tempo grows linearly with the beat, from `bpm` at beat 0 to
// bpm * ratio at beat `length`. Times in seconds, positions in beats.
struct Tempo {
  float bpm = 120.0f;   // start tempo, beats per minute
  float ratio = 1.0f;   // end tempo / start tempo
  float length = 0.0f;  // ramp length in beats (the song's length)

  double seconds_at(double beat) const;
  double beat_at(double seconds) const;
  // seconds_at(start + beats) - seconds_at(start).
  double span_seconds(double start, double beats) const;
};

// A game parameter that drives a value: value = parameter * scale.
struct ParamBinding {
  std::string param;
  float scale = 1.0f;
  bool operator==(const ParamBinding&) const = default;
};
using VolumeBinding = ParamBinding;
using TempoParam = ParamBinding;

enum class Comparison { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
std::string_view comparison_text(Comparison comparison);  // "<", "<=", ">", ">=", "==", "!="

// What a jump condition reads.
struct ConditionSource {
  enum class Kind { Param, Plays, Random };
  Kind kind = Kind::Param;
  std::string param;  // Kind::Param only
  bool operator==(const ConditionSource&) const = default;
};

// "if <source> <comparison> <value>".
struct Condition {
  ConditionSource source;
  Comparison comparison = Comparison::Greater;
  float value = 0.0f;  // a whole number for Plays
  bool operator==(const Condition&) const = default;
};

// "tempo 140" (absolute bpm) or "tempo *1.1" / "tempo ×1.1" (carry factor on the current tempo).
struct JumpTempo {
  enum class Kind { None, Absolute, Carry };
  Kind kind = Kind::None;
  float value = 0.0f;
  bool operator==(const JumpTempo&) const = default;
};

// "via <motif> sound <sound>": a transition phrase played on the way.
struct Via {
  std::string motif;
  std::string sound;
  bool operator==(const Via&) const = default;
};

// "at bar" / "at beat": the lines on which a jump may also be taken, besides where it is written for.
enum class JumpLines { Bar, Beat };

// A conditional hand-over to another song at the end of this one.
struct Jump {
  std::string target;
  std::optional<Via> via;
  std::optional<Condition> condition;
  JumpTempo tempo;
  float skip = 0.0f;  // beats into the target at which playback enters it
  // A jump with lines is also tried a moment before each of them (each bar line or beat of the song
  // before its end; for a jump-at, from its beat on) and taken on the first where its condition holds.
  std::optional<JumpLines> lines;
  bool operator==(const Jump&) const = default;
};

// A jump taken from a beat or marker instead of from the song's end: on that beat exactly.
struct JumpAt {
  Jump jump;
  SongPosition at;
  bool operator==(const JumpAt&) const = default;
};

struct Signature {
  std::uint32_t beats_per_bar = 4;
  std::uint32_t beat_unit = 4;
  bool operator==(const Signature&) const = default;
};

// The tempo of a song as written: start bpm and end/start ratio (the ramp runs over the length).
struct SongTempo {
  float bpm = 120.0f;
  float ratio = 1.0f;
  bool operator==(const SongTempo&) const = default;
};

struct Song {
  std::vector<std::string> layers;  // "@layer" names in order (of a line with alternates, its first)
  // "@layer a | b | c": per such line (by its index in `layers`), the names after the first. A pass plays
  // one name of each line (passes.h).
  std::map<std::size_t, std::vector<std::string>> layer_alternates;
  PassChoice passes = PassChoice::Sequence;  // how a pass chooses among them
  std::vector<Jump> jumps;                   // in order; the first whose condition holds is taken
  std::vector<JumpAt> jump_ats;              // in order
  std::vector<Marker> markers;               // sorted by beat (stable)
  std::optional<TempoParam> tempo_param;     // the tempo follows a game parameter
  std::optional<float> length;               // beats
  std::optional<std::uint32_t> seed;         // of the player's random choices
  Signature signature;                       //
  std::map<std::string, float> params;       // parameter name → default, ordered by name
  SongTempo tempo;                           //

  bool operator==(const Song&) const = default;

  // The tempo curve for a song of `length` beats.
  Tempo tempo_curve(float length) const { return Tempo{tempo.bpm, tempo.ratio, length}; }

  // Block parser: errors are Other(track Line error) with block line numbers.
  static util::Result<Song, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Song, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap& renames);
};

// The clause part of "@jump"/"@jump-at" after the target: [skip] [tempo v] [via m sound s] [if ...]
// [at bar|beat] ("at" may also come before "if").
// `directive` is "jump" or "jump-at" (it appears in messages).
util::Result<Jump, ParseError> parse_jump_clauses(std::span<const std::string_view> words, std::string target,
                                                  std::string_view directive, std::size_t line);

}  // namespace music::track
