// Chord tracks ("# Chords" blocks, named after the song they describe): "beat chord" lines.
//
//   ## verse
//   0 Am
//   4 F
//   8 C
//   12 G
//
// A chord holds from its beat to the next chord's beat (the last one to the song's end). The director
// reads it to play every stinger on the chord it lands on. A chord name is a root (A to G, optionally
// followed by '#' or 'b') and a kind: "" (major), "m", "7", "maj7", "m7", "6", "m6", "add9", "madd9",
// "m(add9)", "(add9)", "sus2", "sus4", "5".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "util/result.h"

namespace music::track {

// What a chord's third is: what an arpeggio of it plays between the root and the fifth.
enum class ChordThird {
  Major,
  Minor,
  None,  // suspended or power chords: an arpeggio of root, fifth and octaves
};

struct Chord {
  std::string name;  // as written, e.g. "Am", "Gsus4"
  int root = 0;      // pitch class in semitones above A (A 0, C 3, F 8, G 10), 0 to 11
  ChordThird third = ChordThird::Major;
  bool operator==(const Chord&) const = default;

  // The chord of a name, or nothing when the name is not one.
  static std::optional<Chord> from_name(std::string_view name);
};

struct ChordChange {
  float beat = 0.0f;
  Chord chord;
  bool operator==(const ChordChange&) const = default;
};

struct ChordTrack {
  std::vector<ChordChange> changes;  // sorted by beat (stable)

  bool operator==(const ChordTrack&) const = default;

  // The chord sounding at `beat`: the last change at or before it, else the first one (a song sounds
  // its first chord from its start); nothing for an empty track.
  const Chord* at(double beat) const;

  // Block parser: errors are Other(track Line error) with block line numbers.
  static util::Result<ChordTrack, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<ChordTrack, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

}  // namespace music::track
