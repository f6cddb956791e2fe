// Drawn waves: "# Waves" blocks, one cycle as vertices "x y [curve]", x in 0..1 non-decreasing.
#pragma once

#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/wave_point.h"
#include "util/result.h"

namespace music::track {

struct Wave {
  std::vector<WavePoint> vertices;

  bool operator==(const Wave&) const = default;

  static util::Result<Wave, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Wave, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

}  // namespace music::track
