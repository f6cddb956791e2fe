// Snapshot blocks.
#include "music/track/snapshot.h"

#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

// Reads snapshot lines of a parameter and a number into entries and writes them back in the same
// order. parse counts lines from 1 within the block, and parse_nested shifts its errors by the
// block's line.
util::Result<Snapshot, document::ParseError> Snapshot::parse(const std::vector<std::string>& lines) {
  Snapshot snapshot;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (line.empty()) continue;
    const Words words = split_whitespace(line);
    if (words.size() != 2)
      return util::fail(at_line(i + 1, err(i + 1, "snapshot entry needs '<param> <value>'")));
    auto value = read_float(words[1]);
    if (!value) return util::fail(at_line(i + 1, err(i + 1, "invalid snapshot value " + quote(words[1]))));
    // Parameter names are not checked here, and a repeated one is kept as a further entry.
    snapshot.entries.push_back(SnapshotEntry{std::string(words[0]), *value});
  }
  return snapshot;
}

util::Result<Snapshot, document::ParseError> Snapshot::parse_nested(const document::Instance& block) {
  auto snapshot = parse(block.lines);
  if (!snapshot) return util::fail(document::shifted(std::move(snapshot).error(), block.line));
  return snapshot;
}

void Snapshot::serialize(std::string& out) const {
  for (const SnapshotEntry& entry : entries) {
    out += entry.param;
    // put writes the separating space itself, giving "cutoff 0.5" for cutoff and 0.5.
    put(out, entry.value);
    out += '\n';
  }
}

}  // namespace music::track
