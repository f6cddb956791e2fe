// Subtitles ("# Subtitles" blocks, named after the song they caption): "beat text" lines.
#pragma once

#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "util/result.h"

namespace music::track {

struct Subtitle {
  float beat = 0.0f;
  std::string text;
  bool operator==(const Subtitle&) const = default;
};

struct SubtitleTrack {
  std::vector<Subtitle> subtitles;  // sorted by beat (stable)

  bool operator==(const SubtitleTrack&) const = default;

  // Block parser: errors are Other(track Line error) with block line numbers.
  static util::Result<SubtitleTrack, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<SubtitleTrack, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

}  // namespace music::track
