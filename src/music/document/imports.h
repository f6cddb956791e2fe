// "@import" lines and the resolution of import paths.
//
//   @import sounds.track
//   @import sounds2.track as a2      names that collide with earlier documents become a2::name
//   @import pads.track refresh
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace music::document {

struct Import {
  std::string path;
  std::optional<std::string> alias;
  bool refresh = false;
  bool operator==(const Import&) const = default;
};

// An import that a source loader has not supplied yet (see collect_missing).
struct PendingImport {
  std::filesystem::path path;  // resolved
  std::optional<std::string> alias;
  bool refresh = false;
};

// What a source loader answers for a resolved import path: the document's text, and the identity of
// that document, the one name it has however the import wrote its path (a file's canonical path, the
// source name a table of texts found it under). Two imports of one identity are one document: it is
// merged once, and an import that reaches it again stops there. An empty identity means the path's
// cache_key.
struct LoadedSource {
  std::string text;
  std::filesystem::path identity;
};

// A source loader: the document at a resolved import path, or nullopt when it has none.
using SourceLoader = std::function<std::optional<LoadedSource>(const std::filesystem::path&)>;

// How deep imports may nest (an import of an import of ...). Each level is one frame of the resolver
// and one "in import" of an error; a graph of documents deeper than this is generated, not written.
inline constexpr std::size_t kMaxImportDepth = 64;

// The imports of a preamble: lines beginning exactly with "@import " (no trimming first).
std::vector<Import> parse_imports(const std::vector<std::string>& preamble);

// Whether a ":" comes before the first "/" (or anywhere when there is none): "std:x", URLs.
bool has_scheme(std::string_view path);
// Whether the text contains "://".
bool is_url(std::string_view text);
// `path` resolved against the directory `base` (absent: documents from memory).
std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base,
                                          std::string_view path);
// A URL is its own key; a file path is canonicalised when it exists, else normalised as written
// ("x/../a.track" is "a.track").
std::filesystem::path cache_key(const std::filesystem::path& path);

// Lists the imports of `preamble` (recursively through the texts in `known`) that `known` does not
// hold yet, skipping cache keys in `visited`. A known text that fails to split ends its branch.
void collect_missing(const std::vector<std::string>& preamble,
                     const std::optional<std::filesystem::path>& base,
                     const std::map<std::filesystem::path, std::string>& known,
                     std::set<std::filesystem::path>& visited, std::vector<PendingImport>& out);

}  // namespace music::document
