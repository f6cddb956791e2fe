/*
 * Turns the lines and blocks of a metadata section into a Meta value and writes such a value back
 * as text. from_block reads the section's own lines first and its blocks second, and returns at
 * the first thing it does not recognise, so a caller gets a complete value or one error. serialize
 * writes only the parts that are present, in a fixed order.
 */
#include "music/document/meta.h"

#include "music/document/text.h"
#include "music/document/writer.h"

namespace music::document {

util::Result<Meta, MetaError> Meta::from_block(const std::vector<std::string>& lines,
                                               const std::vector<Instance>& blocks) {
  Meta meta;
  for (const std::string& raw : lines) {
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    if (line[0] != '@') return util::fail(MetaError{MetaError::Kind::NotADirective, std::string(line)});
    auto [name, value] = split_first_word(line.substr(1));
    // This check comes before the name is looked at, so an unknown directive without a value is
    // reported as EmptyValue, not UnknownDirective.
    if (value.empty()) return util::fail(MetaError{MetaError::Kind::EmptyValue, std::string(name)});
    if (name == "title") {
      // A repeated directive overwrites the earlier value: the last one wins.
      meta.title = std::string(value);
    } else if (name == "author") {
      meta.author = std::string(value);
    } else {
      return util::fail(MetaError{MetaError::Kind::UnknownDirective, std::string(name)});
    }
  }
  for (const Instance& block : blocks) {
    if (block.name == "Description") {
      std::string text;
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        if (i) text += '\n';
        text += block.lines[i];
      }
      meta.description = std::move(text);
    } else if (block.name == "Tags") {
      // A second "Tags" block replaces the tags of the first instead of adding to them, as a
      // second "Description" does.
      meta.tags.clear();
      for (const std::string& tag : block.lines)
        if (!is_blank(tag)) meta.tags.emplace_back(trim(tag));
    } else {
      return util::fail(MetaError{MetaError::Kind::UnknownSubsection, block.name});
    }
  }
  return meta;
}

void Meta::serialize(std::string& out) const {
  if (empty()) return;
  separate(out);
  out += "# Meta\n";
  if (title || author) {
    out += '\n';
    if (title) out += "@title " + *title + "\n";
    if (author) out += "@author " + *author + "\n";
  }
  if (description) {
    separate(out);
    out += "## Description\n\n";
    for (std::string_view line : split_lines(*description)) {
      out += line;
      out += '\n';
    }
  }
  if (!tags.empty()) {
    separate(out);
    out += "## Tags\n\n";
    // A tag that begins with "#" (after trimming) gets a leading space so that it stays a text line.
    for (const std::string& tag : tags) out += (tag.starts_with('#') ? " " : "") + tag + "\n";
  }
}

}  // namespace music::document
