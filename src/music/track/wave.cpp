// Drawn wave blocks.
#include "music/track/wave.h"

#include "music/track/note.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// Blank lines are skipped, and the first bad line ends the parse with an error, so no partial wave
// is returned.
util::Result<Wave, document::ParseError> Wave::parse(const std::vector<std::string>& lines) {
  Wave wave;
  std::optional<float> previous;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    auto point = parse_wave_point(previous, line, i + 1);
    // Counts from 1 over all lines, blank ones included, so the number matches the block's text.
    if (!point) return util::fail(at_line(i + 1, std::move(point).error()));
    previous = point->position;
    wave.vertices.push_back(*point);
  }
  return wave;
}

util::Result<Wave, document::ParseError> Wave::parse_nested(const document::Instance& block) {
  auto wave = parse(block.lines);
  // Errors from parse count from the start of the block; shifting by block.line relates them to
  // the enclosing document.
  if (!wave) return util::fail(document::shifted(std::move(wave).error(), block.line));
  return wave;
}

void Wave::serialize(std::string& out) const {
  for (const WavePoint& point : vertices) {
    out += format_float(point.position);
    put(out, point.value);
    // Ease is WavePoint's default curve, so its word is omitted; linear is written out.
    if (point.curve != Curve::ease()) {
      out += ' ';
      out += curve_name(point.curve);
    }
    out += '\n';
  }
}

}  // namespace music::track
