// Reverb presets ("# Reverb" blocks): "room_size", "decay", "mix", "predelay" as "key value" lines.
// Keys a block leaves out keep the defaults below.
#pragma once

#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "util/result.h"

namespace music::track {

struct ReverbPreset {
  float room_size = 0.5f;
  float decay = 0.5f;
  float mix = 0.3f;
  float predelay = 0.0f;  // seconds

  bool operator==(const ReverbPreset&) const = default;

  static util::Result<ReverbPreset, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<ReverbPreset, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

}  // namespace music::track
