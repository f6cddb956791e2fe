// Motif blocks and their writer.
#include "music/track/motif.h"

#include <algorithm>

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// The three leading words are counted one at a time, so the error names the first one absent. The
// duration is set before the options are read, because a glide spreads its change over it.
util::Result<Note, ParseError> parse_motif_note(std::string_view text, std::size_t line) {
  const Words words = split_whitespace(text);
  if (words.empty()) return util::fail(err(line, "motif note needs start"));
  if (words.size() < 2) return util::fail(err(line, "motif note needs pitch"));
  if (words.size() < 3) return util::fail(err(line, "motif note needs duration"));
  LUMAREL_TRY(const float start, parse_beat(words[0], "start", line));
  LUMAREL_TRY(const float pitch, parse_pitch(words[1], "pitch", line));
  LUMAREL_TRY(const float duration, parse_beat(words[2], "duration", line));
  Note note = Note::plain(std::string(), start, pitch, duration);
  LUMAREL_CHECK(parse_note_options(note, std::span(words).subspan(3), line));
  return note;
}

// Notes may come in any order, so every end is compared: 0 + 0.25 and 0.25 + 0.25 give 0.5.
// Starting from 0 keeps the result from falling below it.
float Motif::content_end() const {
  float end = 0.0f;
  for (const Note& note : notes) end = std::max(end, note.start + note.duration());
  return end;
}

util::Result<Motif, document::ParseError> Motif::parse(const std::vector<std::string>& lines) {
  Motif motif;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines are skipped but still counted, so the numbers match the block's own lines,
    // starting at 1.
    const std::size_t number = i + 1;
    const std::string& raw = lines[i];
    // Indentation is read from the raw line, since trimming removes the only sign that tells a
    // curve from a note.
    const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
    const std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (indented) {
      const std::string_view first = split_first_word(line).first;
      if (first != "pitch" && first != "volume")
        return util::fail(document::ParseError::at_line(
            number, MotifBodyError{MotifBodyError::Kind::IndentedLineNotCurve}));
      if (motif.notes.empty())
        return util::fail(
            document::ParseError::at_line(number, MotifBodyError{MotifBodyError::Kind::CurveWithoutNote}));
      if (auto ok = apply_note_curve(motif.notes.back(), line, number); !ok)
        return util::fail(at_line(number, std::move(ok).error()));
      continue;
    }
    auto note = parse_motif_note(line, number);
    if (!note) return util::fail(at_line(number, std::move(note).error()));
    // The count includes the note about to be stored, so 20,000 pass and the next is refused.
    if (auto count = check_note_count(motif.notes.size() + 1, number); !count)
      return util::fail(at_line(number, std::move(count).error()));
    motif.notes.push_back(std::move(*note));
  }
  return motif;
}

// parse counts lines within the block; block.line moves an error to its place in the document.
util::Result<Motif, document::ParseError> Motif::parse_nested(const document::Instance& block) {
  auto motif = parse(block.lines);
  if (!motif) return util::fail(document::shifted(std::move(motif).error(), block.line));
  return motif;
}

// The words follow the order parse_motif_note reads; serialize_note_tail ends the line and adds
// any curve lines below it.
void Motif::serialize(std::string& out) const {
  for (const Note& note : notes) {
    out += format_float(note.start);
    put(out, note.pitch);
    put(out, note.duration());
    serialize_note_tail(note, out);
  }
}

}  // namespace music::track
