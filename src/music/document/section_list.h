// Generic containers for parsed blocks: `Named` (one block) and `SectionList` (one section kind).
//
// A block type T plugs in with these members:
//   static util::Result<T, ParseError> parse_nested(const Instance& block);  // lines + name, shifted
//   void serialize(std::string& out) const;                                  // the canonical body
//   void rename_references(const RenameMap& renames);                        // alias qualification
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/writer.h"
#include "util/result.h"

namespace music::document {

// Old name → new name (alias qualification of an imported document).
using RenameMap = std::map<std::string, std::string, std::less<>>;

// The mapped name when `renames` holds `name`, else `name`.
inline void rename(std::string& name, const RenameMap& renames) {
  if (auto it = renames.find(name); it != renames.end()) name = it->second;
}

template <class T>
struct Named {
  std::string name;                             // the block's heading title
  T value;                                      //
  std::optional<std::filesystem::path> origin;  // the document it came from; absent for the entry
};

// Everything one section kind contributes to a document, in document then merge order.
template <class T>
struct SectionList {
  std::vector<std::string> lines;  // the section's own lines (text before its first block)
  std::vector<Named<T>> items;

  // Each block becomes an item; the first failure ends the call.
  static util::Result<SectionList, ParseError> from_blocks(const std::vector<Instance>& blocks) {
    SectionList list;
    list.items.reserve(blocks.size());
    for (const Instance& block : blocks) {
      auto value = T::parse_nested(block);
      if (!value) return util::fail(std::move(value).error());
      list.items.push_back(Named<T>{block.name, std::move(*value), std::nullopt});
    }
    return list;
  }

  // The first item named exactly `name`, or nullptr.
  const T* get(std::string_view name) const {
    for (const Named<T>& item : items)
      if (item.name == name) return &item.value;
    return nullptr;
  }
  const Named<T>* find(std::string_view name) const {
    for (const Named<T>& item : items)
      if (item.name == name) return &item;
    return nullptr;
  }

  // Adds to `out` "alias::name" for every item of this list whose name `existing` already holds.
  void collisions(const SectionList& existing, std::string_view alias, RenameMap& out) const {
    for (const Named<T>& item : items)
      if (existing.find(item.name)) out.emplace(item.name, std::string(alias) + "::" + item.name);
  }

  void apply_renames(const RenameMap& renames) {
    for (Named<T>& item : items) {
      rename(item.name, renames);
      item.value.rename_references(renames);
    }
  }

  // Appends the other list's lines, and its items whose names this list does not hold yet.
  void merge_first_wins(SectionList&& other) {
    lines.insert(lines.end(), std::make_move_iterator(other.lines.begin()),
                 std::make_move_iterator(other.lines.end()));
    for (Named<T>& item : other.items)
      if (!find(item.name)) items.push_back(std::move(item));
  }

  void set_origin(const std::filesystem::path& path) {
    for (Named<T>& item : items)
      if (!item.origin) item.origin = path;
  }

  // Writes "# title", the lines and every item as a "## name" block; nothing when empty.
  void serialize(std::string& out, std::string_view title) const {
    if (lines.empty() && items.empty()) return;
    separate(out);
    out += "# ";
    out += title;
    out += '\n';
    if (!lines.empty()) {
      out += '\n';
      for (const std::string& line : lines) {
        out += line;
        out += '\n';
      }
    }
    for (const Named<T>& item : items) {
      separate(out);
      out += "## ";
      out += item.name;
      out += '\n';
      item.value.serialize(out);
    }
  }
};

}  // namespace music::document
