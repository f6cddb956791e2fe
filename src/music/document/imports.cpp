/*
 * Reads "@import" lines, turns their paths into locations and keys, and finds which imported texts
 * still have to be loaded. collect_missing drives the rest: it parses a preamble, resolves each
 * path, skips keys already visited and descends into texts it knows.
 */
#include "music/document/imports.h"

#include <system_error>

#include "music/document/outline.h"
#include "music/document/text.h"

namespace music::document {

std::vector<Import> parse_imports(const std::vector<std::string>& preamble) {
  std::vector<Import> imports;
  for (const std::string& line : preamble) {
    if (!line.starts_with("@import ")) continue;
    std::vector<std::string_view> words = split_whitespace(std::string_view(line).substr(8));
    if (words.empty()) continue;
    Import import{std::string(words[0]), std::nullopt, false};
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "as") {
        // The word after "as" is taken whatever it is, so "as refresh" names an alias and sets no
        // flag. A later "as" replaces an earlier one, and a trailing "as" clears it; other words
        // are ignored.
        if (i + 1 < words.size()) {
          import.alias = std::string(words[++i]);
        } else {
          import.alias.reset();
        }
      } else if (words[i] == "refresh") {
        import.refresh = true;
      }
    }
    imports.push_back(std::move(import));
  }
  return imports;
}

bool has_scheme(std::string_view path) {
  const std::size_t colon = path.find(':');
  if (colon == std::string_view::npos) return false;
  const std::size_t slash = path.find('/');
  // "std:x" has a scheme, "a/b:c" does not.
  return slash == std::string_view::npos || colon < slash;
}

bool is_url(std::string_view text) {
  return text.find("://") != std::string_view::npos;
}

std::filesystem::path resolve_import_path(const std::optional<std::filesystem::path>& base,
                                          std::string_view path) {
  const std::filesystem::path as_written{std::string(path)};
  if (has_scheme(path) || !base || as_written.is_absolute()) return as_written;
  const std::string base_text = base->string();
  if (is_url(base_text)) {
    std::string_view trimmed = base_text;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    // Joined as text with exactly one slash between; ".." parts stay as written.
    return std::filesystem::path(std::string(trimmed) + "/" + std::string(path));
  }
  return *base / as_written;
}

std::filesystem::path cache_key(const std::filesystem::path& path) {
  if (is_url(path.string())) return path;
  std::error_code error;
  // The error_code overload reports a path that does not exist instead of throwing.
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

void collect_missing(const std::vector<std::string>& preamble,
                     const std::optional<std::filesystem::path>& base,
                     const std::map<std::filesystem::path, std::string>& known,
                     std::set<std::filesystem::path>& visited, std::vector<PendingImport>& out) {
  for (const Import& import : parse_imports(preamble)) {
    const std::filesystem::path resolved = resolve_import_path(base, import.path);
    const std::filesystem::path key = cache_key(resolved);
    // Marking the key before descending ends import cycles. Pending imports are marked too, so a
    // call made after loading them needs a fresh `visited`, or it would skip them.
    if (!visited.insert(key).second) continue;
    // An equivalent path: the same text or the same cache key.
    const std::string* text = nullptr;
    // A known text wins even when the import asks for a refresh.
    for (const auto& [path, body] : known)
      if (path == resolved || cache_key(path) == key) {
        text = &body;
        break;
      }
    if (!text) {
      out.push_back(PendingImport{resolved, import.alias, import.refresh});
      continue;
    }
    auto split = split_document(*text);
    if (!split) continue;
    std::optional<std::filesystem::path> next_base;
    // Nested imports resolve against the imported document's own directory, not the first base; a
    // bare file name has none, so its imports stay as written.
    if (resolved.has_parent_path()) next_base = resolved.parent_path();
    collect_missing(split->preamble, next_base, known, visited, out);
  }
}

}  // namespace music::document
