// The language server's view of the documents: the texts the editor has open (which win over the files on
// disk), the song graph each document starts, and the answers the server gives about a position in one.
//
// A document is loaded the way `lumarel-track check` loads ENTRY: as the entry, with the documents it
// imports found next to it (or open in the editor), so its diagnostics are check's errors and findings.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lsp_document.h"

namespace tools::track::lsp {

struct Diagnostic {
  enum class Severity { Error = 1, Warning = 2 };
  std::size_t line = 0;   // 0-based
  std::size_t start = 0;  // byte columns in that line
  std::size_t end = 0;
  Severity severity = Severity::Error;
  std::string message;
};

struct Location {
  std::filesystem::path path;
  std::size_t line = 0;   // 0-based
  std::size_t start = 0;  // byte columns
  std::size_t end = 0;
};

struct Hover {
  std::string markdown;
  Location range;  // the word hovered, in the hovered document
};

struct Completion {
  std::string label;   // "@tempo"
  std::string insert;  // what to insert at the cursor ("tempo" right after an "@")
  std::string detail;  // its arguments
};

class Workspace {
 public:
  void open(const std::filesystem::path& path, std::string text) { open_[path] = std::move(text); }
  void close(const std::filesystem::path& path) { open_.erase(path); }
  // The open text, else the file's; nullopt with `error` set when neither can be had.
  std::optional<std::string> text(const std::filesystem::path& path, std::string* error = nullptr) const;

  std::vector<Diagnostic> diagnose(const std::filesystem::path& path) const;
  // The block that defines the name under the position, in this document or what it imports.
  std::optional<Location> definition(const std::filesystem::path& path, std::size_t line,
                                     std::size_t column) const;
  std::optional<Hover> hover(const std::filesystem::path& path, std::size_t line, std::size_t column) const;
  // The directives that fit the section of the line, for a cursor after "@" or at a line's first word.
  std::vector<Completion> complete(const std::filesystem::path& path, std::size_t line,
                                   std::size_t column) const;

 private:
  struct Found {
    std::filesystem::path path;
    DocumentIndex index;
    const BlockHeading* block = nullptr;
  };
  std::optional<Found> find_definition(const std::filesystem::path& path, std::size_t line,
                                       std::size_t column, Word& word) const;

  std::map<std::filesystem::path, std::string> open_;
};

}  // namespace tools::track::lsp
