// Snapshots ("# Snapshots" blocks): a named setting of game parameters, one "param value" a line.
#pragma once

#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "util/result.h"

namespace music::track {

struct SnapshotEntry {
  std::string param;
  float value = 0.0f;
  bool operator==(const SnapshotEntry&) const = default;
};

struct Snapshot {
  std::vector<SnapshotEntry> entries;  // in line order

  bool operator==(const Snapshot&) const = default;

  static util::Result<Snapshot, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Snapshot, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

}  // namespace music::track
