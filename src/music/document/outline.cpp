#include "music/document/outline.h"

#include "music/document/text.h"

namespace music::document {

namespace {

void trim_lines(std::vector<std::string>& lines) {
  while (!lines.empty() && is_blank(lines.back())) lines.pop_back();
  std::size_t lead = 0;
  while (lead < lines.size() && is_blank(lines[lead])) ++lead;
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lead));
}

}  // namespace

util::Result<SplitDocument, ParseError> split_document(std::string_view text) {
  // A byte-order mark some editors write before the first line is skipped, as editors skip it; so are
  // repeated ones, which would otherwise start the first line of the written text and be skipped only then.
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  SplitDocument doc;
  // Child indices from the current top-level section's blocks down to the deepest open block.
  std::vector<std::size_t> open;
  std::size_t depth = 0;  // height of the heading path
  std::size_t number = 0;
  for (std::string_view line : split_lines(text)) {
    ++number;
    if (!line.empty() && line[0] == '#') {
      std::size_t level = line.find_first_not_of('#');
      if (level == std::string_view::npos) level = line.size();
      if (level > depth + 1) return util::fail(ParseError::subheader_without_header());
      std::string title(trim(line.substr(level)));
      if (level == 1) {
        doc.sections.push_back(TopSection{std::move(title), {}, {}});
        open.clear();
      } else {
        // Levels 2.. map to open[0..]: the new block is a child of the block at level - 1.
        open.resize(level - 2);
        std::vector<Instance>* siblings = &doc.sections.back().blocks;
        for (std::size_t index : open) siblings = &(*siblings)[index].children;
        siblings->push_back(Instance{std::move(title), {}, {}, number + 1});
        open.push_back(siblings->size() - 1);
      }
      depth = level;
      continue;
    }
    if (depth == 0) {
      doc.preamble.emplace_back(line);
    } else if (depth == 1) {
      doc.sections.back().lines.emplace_back(line);
    } else {
      Instance* block = &doc.sections.back().blocks[open[0]];
      for (std::size_t i = 1; i < open.size(); ++i) block = &block->children[open[i]];
      block->lines.emplace_back(line);
    }
  }
  for (TopSection& section : doc.sections) {
    trim_lines(section.lines);
    for (Instance& block : section.blocks) trim_blank_edges(block);
  }
  return doc;
}

void trim_blank_edges(Instance& instance) {
  while (!instance.lines.empty() && is_blank(instance.lines.back())) instance.lines.pop_back();
  std::size_t lead = 0;
  while (lead < instance.lines.size() && is_blank(instance.lines[lead])) ++lead;
  instance.lines.erase(instance.lines.begin(), instance.lines.begin() + static_cast<std::ptrdiff_t>(lead));
  instance.line += lead;
  for (Instance& child : instance.children) trim_blank_edges(child);
}

util::Result<void, ParseError> reject_stray_meta(const std::vector<std::string>& preamble) {
  for (const std::string& line : preamble) {
    std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed[0] == '@') continue;
    return util::fail(ParseError::line_outside_section(std::string(trimmed)));
  }
  return {};
}

}  // namespace music::document
