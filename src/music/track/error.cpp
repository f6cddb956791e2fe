/*
 * Holds the wording of the track format's errors: an error value carries only its kind and the raw
 * parts, and message() joins them into text when asked. The two helpers build the kinds that need
 * no path.
 */
#include "music/track/error.h"

namespace music::track {

std::string ParseError::message() const {
  switch (kind) {
    case Kind::Line:
      return "line " + std::to_string(line) + ": " + message_text;
    case Kind::Document:
      return message_text;
    case Kind::ImportRead:
      return "import '" + path.string() + "': read error: " + message_text;
    case Kind::ImportDownload:
      return "import download '" + path.string() + "': " + message_text;
  }
  // Reached only when `kind` holds a value outside the enum. Without a default label, compilers
  // can warn about a new kind that has no case.
  return {};
}

ParseError err(std::size_t line, std::string message) {
  return ParseError{ParseError::Kind::Line, line, std::move(message), {}};
}

// The line stays 0 and is not printed for this kind.
ParseError document_err(std::string message) {
  return ParseError{ParseError::Kind::Document, 0, std::move(message), {}};
}

std::string LayerBodyError::message() const {
  switch (kind) {
    case Kind::CurveWithoutNote:
      return "indented pitch/volume curve without a preceding note";
    case Kind::OverrideWithoutInstance:
      return "indented override without a preceding motif or subtrack instance";
  }
  return {};
}

std::string MotifBodyError::message() const {
  switch (kind) {
    case Kind::IndentedLineNotCurve:
      return "indented motif line must be a 'pitch'/'volume' curve";
    case Kind::CurveWithoutNote:
      return "indented curve without a preceding motif note";
  }
  return {};
}

}  // namespace music::track
