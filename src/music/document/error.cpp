/*
 * Builds the display texts of document errors and adjusts their positions. A wrapping error prints
 * its own prefix and then asks its boxed inner error for the rest, so nested imports and lines
 * read from the outside in.
 */
#include "music/document/error.h"

namespace music::document {

ParseError ParseError::in_import(std::string path, ParseError error) {
  // Boxed as a ParseError, which is the type import_error looks for.
  return {Kind::InImport, std::move(path), 0, BoxedError(std::move(error))};
}

std::string ParseError::message() const {
  switch (kind) {
    case Kind::SubheaderWithoutHeader:
      return "subheader without an enclosing header";
    case Kind::LineOutsideSection:
      return "line outside any section: " + text;
    case Kind::Other:
      return inner.message();
    case Kind::Line:
      return "line " + std::to_string(line) + ": " + inner.message();
    case Kind::InImport:
      return "in import " + text + ": " + inner.message();
  }
  return {};
}

ParseError shifted(ParseError error, std::size_t base) {
  if (error.kind == ParseError::Kind::Line) error.line = base + error.line - 1;
  return error;
}

std::string MetaError::message() const {
  switch (kind) {
    case Kind::EmptyValue:
      return "meta '@" + text + "' needs a value";
    case Kind::UnknownDirective:
      return "unknown meta directive '@" + text + "'";
    case Kind::NotADirective:
      return "expected a '@directive value' line, got '" + text + "'";
    case Kind::UnknownSubsection:
      return "unknown meta subsection '## " + text + "'";
  }
  return {};
}

}  // namespace music::document
