// A parsed document: preamble, "# Meta", the content kinds S and the sections nobody claimed.
//
// S is the set of content kinds (for music, music::track::TrackSections). It provides:
//   util::Result<bool, ParseError> try_parse_into(const TopSection& section);   // claimed?
//   void merge_first_wins(S&& other);
//   static void qualify_collisions(const S& existing, S& imported, std::string_view alias);
//   void set_origin(const std::filesystem::path& path);
//   void serialize(std::string& out) const;
//
// Parsing stops at the first error and keeps nothing partial. Import resolution merges each
// imported document once (which also breaks cycles), depth first, first definition of a name wins; a
// document is known by the identity its loader gives, however an import wrote its path.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/imports.h"
#include "music/document/meta.h"
#include "music/document/outline.h"
#include "music/document/writer.h"
#include "util/result.h"

namespace music::document {

// A top-level section whose title no content kind claimed, kept whole so nothing is lost.
struct UnknownSection {
  std::string title;
  std::vector<std::string> lines;
  std::vector<Instance> blocks;
};

template <class S>
struct Document {
  std::vector<std::string> preamble;  // untrimmed lines before the first "#" heading
  Meta meta;
  S sections;
  std::vector<UnknownSection> unknown;

  // Parses one text. `strict` rejects preamble lines that are neither blank nor "@" lines.
  static util::Result<Document, ParseError> parse_with(std::string_view text, bool strict);

  // Writes the canonical text: preamble, meta, every content kind, then the unknown sections.
  void serialize(std::string& out) const;
  std::string to_text() const {
    std::string out;
    serialize(out);
    return out;
  }
};

// Merges every import of `document` (resolved against `base`, texts from `loader`) into it.
// An import the loader cannot supply is skipped; one that fails to parse is "in import {path}: ...".
template <class S>
util::Result<void, ParseError> resolve_imports_with_strictness(
    Document<S>& document, const std::optional<std::filesystem::path>& base, bool force_refresh, bool strict,
    const SourceLoader& loader);

// ---- implementation -------------------------------------------------------------------------

template <class S>
util::Result<Document<S>, ParseError> Document<S>::parse_with(std::string_view text, bool strict) {
  auto split = split_document(text);
  if (!split) return util::fail(std::move(split).error());
  if (strict) {
    if (auto ok = reject_stray_meta(split->preamble); !ok) return util::fail(std::move(ok).error());
  }
  Document document;
  document.preamble = std::move(split->preamble);
  for (TopSection& section : split->sections) {
    if (section.title == "Meta") {
      auto meta = Meta::from_block(section.lines, section.blocks);
      if (!meta) return util::fail(ParseError::other(std::move(meta).error()));
      document.meta = std::move(*meta);
      continue;
    }
    auto claimed = document.sections.try_parse_into(section);
    if (!claimed) return util::fail(std::move(claimed).error());
    if (!*claimed)
      document.unknown.push_back(
          UnknownSection{std::move(section.title), std::move(section.lines), std::move(section.blocks)});
  }
  return document;
}

template <class S>
void Document<S>::serialize(std::string& out) const {
  for (const std::string& line : preamble) {
    out += line;
    out += '\n';
  }
  meta.serialize(out);
  sections.serialize(out);
  for (const UnknownSection& section : unknown) {
    separate(out);
    out += "# ";
    out += section.title;
    out += '\n';
    if (!section.lines.empty()) out += '\n';
    for (const std::string& line : section.lines) {
      out += line;
      out += '\n';
    }
    for (const Instance& block : section.blocks) serialize_instance(out, block, 0);
  }
}

namespace detail {

// "imports nest deeper than 64 documents", boxed in the document error of the import that went too deep.
struct ImportDepthError {
  std::string message() const {
    return "imports nest deeper than " + std::to_string(kMaxImportDepth) + " documents";
  }
};

template <class S>
util::Result<void, ParseError> load_import(S& accumulated, const std::optional<std::filesystem::path>& base,
                                           const Import& import, bool strict, const SourceLoader& loader,
                                           std::set<std::filesystem::path>& visited, std::size_t depth) {
  const std::filesystem::path resolved = resolve_import_path(base, import.path);
  const std::filesystem::path key = cache_key(resolved);
  if (!visited.insert(key).second) return {};
  std::optional<LoadedSource> source = loader(resolved);
  if (!source) return {};
  // The same document reached under another path ("x/a.track", "x/../a.track") is the same document.
  if (!source->identity.empty() && source->identity != key && !visited.insert(source->identity).second)
    return {};
  if (depth >= kMaxImportDepth)
    return util::fail(ParseError::in_import(resolved.string(), ParseError::other(ImportDepthError{})));
  auto parsed = Document<S>::parse_with(source->text, strict);
  if (!parsed) return util::fail(ParseError::in_import(resolved.string(), std::move(parsed).error()));
  Document<S> imported = std::move(*parsed);
  imported.sections.set_origin(resolved);
  if (import.alias) S::qualify_collisions(accumulated, imported.sections, *import.alias);
  accumulated.merge_first_wins(std::move(imported.sections));
  std::optional<std::filesystem::path> next_base;
  if (resolved.has_parent_path()) next_base = resolved.parent_path();
  for (Import nested : parse_imports(imported.preamble)) {
    nested.refresh = false;
    // An error deeper down names every import on the way: "in import a: in import b: ...".
    auto ok = load_import(accumulated, next_base, nested, strict, loader, visited, depth + 1);
    if (!ok) return util::fail(ParseError::in_import(resolved.string(), std::move(ok).error()));
  }
  return {};
}

}  // namespace detail

template <class S>
util::Result<void, ParseError> resolve_imports_with_strictness(
    Document<S>& document, const std::optional<std::filesystem::path>& base, bool force_refresh, bool strict,
    const SourceLoader& loader) {
  if (strict) {
    if (auto ok = reject_stray_meta(document.preamble); !ok) return ok;
  }
  std::set<std::filesystem::path> visited;
  for (Import import : parse_imports(document.preamble)) {
    import.refresh = import.refresh || force_refresh;
    auto ok = detail::load_import(document.sections, base, import, strict, loader, visited, 0);
    if (!ok) return ok;
  }
  return {};
}

}  // namespace music::document
