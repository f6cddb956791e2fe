// What the language server knows of one track document's text without loading it as music: its lines,
// its "@import" lines, and the heading of every block with the section it sits in. Positions are 0-based
// lines and byte columns; the server converts columns to the editor's UTF-16 units at the edge.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools::track::lsp {

struct ImportLine {
  std::size_t line = 0;  // 0-based
  std::string path;      // as written
  std::optional<std::string> alias;
};

struct BlockHeading {
  std::string section;       // the title of the "#" section it sits in ("Sounds")
  std::string name;          // the "##" title
  std::size_t line = 0;      // of the heading, 0-based
  std::size_t end_line = 0;  // one past the block's last line
};

struct DocumentIndex {
  std::vector<std::string> lines;
  std::vector<ImportLine> imports;
  std::vector<BlockHeading> blocks;

  const BlockHeading* find(std::string_view section, std::string_view name) const;
  // The block holding `line`, if any.
  const BlockHeading* block_at(std::size_t line) const;
};

DocumentIndex index_document(std::string_view text);

// "file:///a%20b/x.track" <-> "/a b/x.track". Only file URIs map to paths.
std::optional<std::filesystem::path> uri_to_path(std::string_view uri);
std::string path_to_uri(const std::filesystem::path& path);

// Byte column <-> UTF-16 code units within one UTF-8 line.
std::size_t utf16_column(std::string_view line, std::size_t byte_column);
std::size_t byte_column(std::string_view line, std::size_t utf16_column);

// The name under a byte column: the run of characters other than white space, ',' and '"' around it
// (names may hold "::", "_", "-" and digits). Empty when the column is on a separator.
struct Word {
  std::string text;
  std::size_t start = 0;  // byte columns
  std::size_t end = 0;
};
Word word_at(std::string_view line, std::size_t column);

}  // namespace tools::track::lsp
