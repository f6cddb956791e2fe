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

// A source loader: the text of the document at a resolved import path, or nullopt when it has none.
using SourceLoader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// The imports of a preamble: lines beginning exactly with "@import " (no trimming first).
std::vector<Import> parse_imports(const std::vector<std::string>& preamble);

// Whether a ":" comes before the first "/" (or anywhere when there is none): "std:x", URLs.
bool has_scheme(std::string_view path);
// Whether the text contains "://".
bool is_url(std::string_view text);
// `path` resolved against the directory `base` (absent: documents from memory).
std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base,
                                          std::string_view path);
// A URL is its own key; a file path is canonicalised when it exists, else kept as it is.
std::filesystem::path cache_key(const std::filesystem::path& path);

// Lists the imports of `preamble` (recursively through the texts in `known`) that `known` does not
// hold yet, skipping cache keys in `visited`. A known text that fails to split ends its branch.
void collect_missing(const std::vector<std::string>& preamble,
                     const std::optional<std::filesystem::path>& base,
                     const std::map<std::filesystem::path, std::string>& known,
                     std::set<std::filesystem::path>& visited, std::vector<PendingImport>& out);

}  // namespace music::document
