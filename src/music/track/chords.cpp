// Chord blocks.
#include "music/track/chords.h"

#include <algorithm>
#include <array>

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

namespace {

// Turns lines of beat and chord name into a list of chord changes ordered by beat, and answers
// which chord sounds at a beat. Parsing passes the second word of each line to the name reader,
// which takes the root letter, an optional accidental and a suffix that must equal a table entry.
// The lookup depends on the sort done at the end of parsing, so code that fills the list by hand
// must keep that order. Writing uses the name stored with each chord, not its root and third.
struct Kind {
  std::string_view suffix;
  ChordThird third;
};

// The whole remainder of a name is compared with each suffix, so the order of the entries does not
// matter: "m7" cannot stop early at "m".
constexpr std::array<Kind, 14> kKinds{{
    {"", ChordThird::Major},
    {"m", ChordThird::Minor},
    {"7", ChordThird::Major},
    {"maj7", ChordThird::Major},
    {"m7", ChordThird::Minor},
    {"6", ChordThird::Major},
    {"m6", ChordThird::Minor},
    {"add9", ChordThird::Major},
    {"(add9)", ChordThird::Major},
    {"madd9", ChordThird::Minor},
    {"m(add9)", ChordThird::Minor},
    {"sus2", ChordThird::None},
    {"sus4", ChordThird::None},
    {"5", ChordThird::None},
}};

// Semitones above A of the natural notes A to G.
constexpr std::array<int, 7> kNaturals{0, 2, 3, 5, 7, 8, 10};

}  // namespace

std::optional<Chord> Chord::from_name(std::string_view name) {
  if (name.empty() || name.front() < 'A' || name.front() > 'G') return std::nullopt;
  int root = kNaturals[static_cast<std::size_t>(name.front() - 'A')];
  std::string_view rest = name.substr(1);
  if (!rest.empty() && (rest.front() == '#' || rest.front() == 'b')) {
    // May leave 0 to 11 for a moment: "Ab" gives 0 - 1 = -1, which the return below wraps to 11.
    root += rest.front() == '#' ? 1 : -1;
    rest.remove_prefix(1);
  }
  for (const Kind& kind : kKinds)
    if (rest == kind.suffix) return Chord{std::string(name), (root + 12) % 12, kind.third};
  return std::nullopt;
}

// The pointer refers into `changes` and is valid only until that vector is changed.
const Chord* ChordTrack::at(double beat) const {
  if (changes.empty()) return nullptr;
  const Chord* found = &changes.front().chord;
  for (const ChordChange& change : changes) {
    // Written as a negated comparison so that a NaN on either side also ends the search.
    if (!(static_cast<double>(change.beat) <= beat)) break;
    found = &change.chord;
  }
  return found;
}

util::Result<ChordTrack, document::ParseError> ChordTrack::parse(const std::vector<std::string>& lines) {
  ChordTrack track;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    const Words words = split_whitespace(line);
    // Chord errors keep their block line numbers, as subtitles do.
    if (words.size() != 2)
      return util::fail(document::ParseError::other(err(i + 1, "chord line needs '<beat> <chord>'")));
    auto beat = parse_beat(words[0], "chord beat", i + 1);
    if (!beat) return util::fail(document::ParseError::other(std::move(beat).error()));
    std::optional<Chord> chord = Chord::from_name(words[1]);
    if (!chord)
      return util::fail(document::ParseError::other(
          err(i + 1, "unknown chord " + quote(words[1]) +
                         " (a root A to G, with # or b, then nothing or m, 7, maj7, m7, 6, m6, add9, "
                         "m(add9), sus2, sus4 or 5)")));
    track.changes.push_back(ChordChange{*beat, std::move(*chord)});
  }
  // Stable, so of two changes on the same beat the one written later stays later, and at() returns
  // that one.
  std::stable_sort(track.changes.begin(), track.changes.end(),
                   [](const ChordChange& a, const ChordChange& b) { return beat_less(a.beat, b.beat); });
  return track;
}

util::Result<ChordTrack, document::ParseError> ChordTrack::parse_nested(const document::Instance& block) {
  return parse(block.lines);
}

void ChordTrack::serialize(std::string& out) const {
  for (const ChordChange& change : changes) {
    out += format_float(change.beat);
    out += ' ' + change.chord.name + '\n';
  }
}

}  // namespace music::track
