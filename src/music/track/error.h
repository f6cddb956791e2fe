// Errors of the track format. They reach callers boxed inside music::document::ParseError.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "music/document/error.h"

namespace music::track {

struct ParseError {
  enum class Kind {
    Line,            // "line {line}: {message}"
    Document,        // "{message}"
    ImportRead,      // "import '{path}': read error: {message}"  (message: the I/O error)
    ImportDownload,  // "import download '{path}': {message}"     (path: the URL)
  };

  Kind kind = Kind::Document;
  std::size_t line = 0;
  std::string message_text;
  std::filesystem::path path;

  std::string message() const;
};

// A Line error: `line` counts from the block's first body line.
ParseError err(std::size_t line, std::string message);
// A Document error (no line).
ParseError document_err(std::string message);

// Errors of layer bodies (reported with the line they happened on).
struct LayerBodyError {
  enum class Kind { CurveWithoutNote, OverrideWithoutInstance };
  Kind kind;
  std::string message() const;
};

// Errors of motif bodies.
struct MotifBodyError {
  enum class Kind { IndentedLineNotCurve, CurveWithoutNote };
  Kind kind;
  std::string message() const;
};

using DocumentError = music::document::ParseError;

}  // namespace music::track
