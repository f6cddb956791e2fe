// The outline of a document: headings, blocks and the lines under them.
//
//   preamble lines            (before the first "#" heading; only "@import" lines mean something)
//   # Title                   a top-level section: its own lines, then its "##" blocks
//   ## block                  an Instance; "###" headings below it become its children
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "util/result.h"

namespace music::document {

// One named block: a heading of level 2 or deeper and the lines under it.
struct Instance {
  std::string name;                // the heading title
  std::vector<std::string> lines;  // the block's own text lines, untrimmed
  std::vector<Instance> children;  // blocks one level deeper
  std::size_t line = 0;            // document line number of lines[0]
};

// A level-1 heading with its own lines and its level-2 blocks.
struct TopSection {
  std::string title;
  std::vector<std::string> lines;
  std::vector<Instance> blocks;
};

struct SplitDocument {
  std::vector<std::string> preamble;
  std::vector<TopSection> sections;
};

// Cuts a text into its preamble and top-level sections, blank edges trimmed.
// Fails only with SubheaderWithoutHeader (no line number).
util::Result<SplitDocument, ParseError> split_document(std::string_view text);

// Removes leading and trailing blank lines of the instance and its children; `line` follows.
void trim_blank_edges(Instance& instance);

// Strict mode: the first preamble line that is neither blank nor an "@" line fails with
// LineOutsideSection.
util::Result<void, ParseError> reject_stray_meta(const std::vector<std::string>& preamble);

}  // namespace music::document
