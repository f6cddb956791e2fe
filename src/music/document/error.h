// Errors of the document layer.
//
// A document error is one value per failure. Content kinds (the track format) report their own error
// types; the document layer carries them boxed, so that it needs to know nothing about music.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace music::document {

// Any error value that can tell its text (`std::string message() const`), shared and immutable.
// Empty when default-constructed.
class BoxedError {
 public:
  BoxedError() = default;
  template <class E>
  explicit BoxedError(E error) : p_(std::make_shared<const Holder<E>>(std::move(error))) {}

  bool empty() const { return p_ == nullptr; }
  std::string message() const { return p_ ? p_->message() : std::string(); }
  // The boxed error when it is of type E, else nullptr.
  template <class E>
  const E* get() const {
    auto* holder = dynamic_cast<const Holder<E>*>(p_.get());
    return holder ? &holder->error : nullptr;
  }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual std::string message() const = 0;
  };
  template <class E>
  struct Holder final : Base {
    explicit Holder(E e) : error(std::move(e)) {}
    std::string message() const override { return error.message(); }
    E error;
  };
  std::shared_ptr<const Base> p_;
};

// The error of parsing a document or resolving its imports.
struct ParseError {
  enum class Kind {
    SubheaderWithoutHeader,  // a heading skipped a level
    LineOutsideSection,      // strict mode: a stray preamble line (`text`)
    Other,                   // `inner` is the error of a content kind or of "# Meta"
    Line,                    // `inner` happened on document line `line`
    InImport,                // `inner` (a ParseError) happened in the import `text`
  };

  Kind kind = Kind::Other;
  std::string text;
  std::size_t line = 0;
  BoxedError inner;

  static ParseError subheader_without_header() { return {Kind::SubheaderWithoutHeader, {}, 0, {}}; }
  static ParseError line_outside_section(std::string line) {
    return {Kind::LineOutsideSection, std::move(line), 0, {}};
  }
  template <class E>
  static ParseError other(E error) {
    return {Kind::Other, {}, 0, BoxedError(std::move(error))};
  }
  template <class E>
  static ParseError at_line(std::size_t line, E error) {
    return {Kind::Line, {}, line, BoxedError(std::move(error))};
  }
  static ParseError in_import(std::string path, ParseError error);

  // The display text, e.g. "line 12: line 3: invalid number for start: 'x'".
  std::string message() const;
  // The nested error of an InImport, else nullptr.
  const ParseError* import_error() const { return inner.get<ParseError>(); }
};

// For a Line error whose number n counts from a block's first body line, the same error at the
// document line base + n - 1; every other error unchanged.
ParseError shifted(ParseError error, std::size_t base);

// The errors of the "# Meta" section (reported inside ParseError::Other).
struct MetaError {
  enum class Kind { EmptyValue, UnknownDirective, NotADirective, UnknownSubsection };
  Kind kind;
  std::string text;  // the directive name, the trimmed line or the block name

  std::string message() const;
};

}  // namespace music::document
