// The "# Meta" section: title, author, description and tags of a document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "util/result.h"

namespace music::document {

struct Meta {
  std::vector<std::string> tags;           // the trimmed non-blank lines of "## Tags"
  std::optional<std::string> title;        // "@title"
  std::optional<std::string> author;       // "@author"
  std::optional<std::string> description;  // "## Description", lines joined with "\n"

  bool empty() const { return tags.empty() && !title && !author && !description; }
  bool operator==(const Meta&) const = default;

  // Reads the section's own lines and its blocks.
  static util::Result<Meta, MetaError> from_block(const std::vector<std::string>& lines,
                                                  const std::vector<Instance>& blocks);
  // Appends the canonical "# Meta" section; nothing when empty.
  void serialize(std::string& out) const;
};

}  // namespace music::document
