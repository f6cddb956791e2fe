// Motifs: the "# Motifs" blocks, reusable phrases of notes without an instrument.
//
//   ## kill
//   0 12 0.25                    start pitch duration [options]
//   0.25 19 0.25 "ju"            a sung syllable
//     volume 0 1, 1 0.5          indented: a curve of the note above
#pragma once

#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/note.h"
#include "util/result.h"

namespace music::track {

struct Motif {
  std::vector<Note> notes;  // sound names are empty

  bool operator==(const Motif&) const = default;

  // The latest end (start + duration) among the notes, 0 when empty.
  float content_end() const;

  // Block parser: errors are Line(block line, ...), shifted to document lines by SectionList.
  static util::Result<Motif, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Motif, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

// "start pitch duration [options]".
util::Result<Note, ParseError> parse_motif_note(std::string_view text, std::size_t line);

}  // namespace music::track
