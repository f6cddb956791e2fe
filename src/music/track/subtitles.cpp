// Subtitle blocks.
#include "music/track/subtitles.h"

#include <algorithm>

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

util::Result<SubtitleTrack, document::ParseError> SubtitleTrack::parse(
    const std::vector<std::string>& lines) {
  SubtitleTrack track;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    // Blank lines are skipped but still counted, so i + 1 stays the line's 1-based place in the
    // block.
    if (line.empty()) continue;
    auto [beat_text, text] = split_first_word(line);
    auto beat = parse_beat(beat_text, "subtitle beat", i + 1);
    // Subtitle errors keep their block line numbers.
    if (!beat) return util::fail(document::ParseError::other(std::move(beat).error()));
    track.subtitles.push_back(Subtitle{*beat, std::string(text)});
  }
  // Lines may come in any order. Stability keeps equal beats as written: 4 "a", 2 "b", 4 "c"
  // becomes b, a, c.
  std::stable_sort(track.subtitles.begin(), track.subtitles.end(),
                   [](const Subtitle& a, const Subtitle& b) { return beat_less(a.beat, b.beat); });
  return track;
}

// Unlike Tuning::parse_nested, this does not add block.line to the error.
util::Result<SubtitleTrack, document::ParseError> SubtitleTrack::parse_nested(
    const document::Instance& block) {
  return parse(block.lines);
}

void SubtitleTrack::serialize(std::string& out) const {
  for (const Subtitle& subtitle : subtitles) {
    out += format_float(subtitle.beat);
    // The separator is written only with a text, so a bare beat leaves no trailing space.
    if (!subtitle.text.empty()) out += ' ' + subtitle.text;
    out += '\n';
  }
}

}  // namespace music::track
