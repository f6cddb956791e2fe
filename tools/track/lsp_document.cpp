/*
 * Gives the language server its view of a document as plain text. index_document splits the text
 * into lines and records imports and blocks in one pass, and find and block_at then search that
 * index. The remaining functions keep no state: they translate between URIs and paths and between
 * byte and UTF-16 columns, and pick out the word at a column.
 */
#include "lsp_document.h"

#include <cctype>

#include "music/document/imports.h"
#include "music/document/text.h"

namespace tools::track::lsp {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(music::document::trim(text));
}

bool separator(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '"';
}

}  // namespace

// Returns the first match in document order. The pointer is into blocks, so it lasts only as long
// as the index is neither changed nor destroyed.
const BlockHeading* DocumentIndex::find(std::string_view section, std::string_view name) const {
  for (const BlockHeading& block : blocks) {
    if (block.section == section && block.name == name) return &block;
  }
  return nullptr;
}

const BlockHeading* DocumentIndex::block_at(std::size_t line) const {
  for (const BlockHeading& block : blocks) {
    if (line >= block.line && line < block.end_line) return &block;
  }
  return nullptr;
}

DocumentIndex index_document(std::string_view text) {
  DocumentIndex index;
  // A final line break does not add an empty last line: "a\nb\n" gives two lines.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    index.lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::string section;
  bool in_preamble = true;
  std::vector<std::string> preamble;
  for (std::size_t i = 0; i < index.lines.size(); ++i) {
    const std::string& line = index.lines[i];
    if (!line.starts_with("#")) {
      // Imports count only above the first heading. They are parsed one line at a time so that
      // each keeps its line number.
      if (in_preamble && line.starts_with("@import ")) {
        for (const auto& import : music::document::parse_imports({line}))
          index.imports.push_back({i, import.path, import.alias});
      }
      continue;
    }
    in_preamble = false;
    std::size_t level = 0;
    while (level < line.size() && line[level] == '#') ++level;
    // Every heading ends the block before it, deeper ones included (they hold nothing the format reads).
    if (!index.blocks.empty() && index.blocks.back().end_line == 0) index.blocks.back().end_line = i;
    if (level == 1) {
      section = trimmed(std::string_view(line).substr(1));
    } else if (level == 2) {
      index.blocks.push_back({section, trimmed(std::string_view(line).substr(2)), i, 0});
    }
  }
  if (!index.blocks.empty() && index.blocks.back().end_line == 0)
    index.blocks.back().end_line = index.lines.size();
  return index;
}

std::optional<std::filesystem::path> uri_to_path(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // "%20" becomes a space; a percent sign without two hex digits after it is kept as written.
    if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  if (out.empty() || out.front() != '/') return std::nullopt;
  return std::filesystem::path(out);
}

std::string path_to_uri(const std::filesystem::path& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A four-byte character takes two UTF-16 units, a shorter one takes one. After "é😀", byte column 6
// is UTF-16 column 3.
std::size_t utf16_column(std::string_view line, std::size_t byte_column) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < line.size() && i < byte_column;) {
    const auto c = static_cast<unsigned char>(line[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

std::size_t byte_column(std::string_view line, std::size_t utf16_column) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < line.size() && units < utf16_column) {
    const auto c = static_cast<unsigned char>(line[i]);
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    i += length;
  }
  // A column inside a surrogate pair lands after the whole character. The minimum covers a line
  // that ends in a cut-off sequence, where i would run past the end.
  return std::min(i, line.size());
}

// The column right after a word still finds it: in "Kick, Snare", column 4 gives "Kick" and column
// 5 gives an empty word.
Word word_at(std::string_view line, std::size_t column) {
  if (column > line.size()) column = line.size();
  std::size_t start = column;
  while (start > 0 && !separator(line[start - 1])) --start;
  std::size_t end = column;
  while (end < line.size() && !separator(line[end])) ++end;
  return {std::string(line.substr(start, end - start)), start, end};
}

}  // namespace tools::track::lsp
