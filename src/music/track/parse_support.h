// Internal helpers of the track parsers (not part of the public interface).
#pragma once

#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "music/document/error.h"
#include "music/document/text.h"
#include "music/track/error.h"
#include "music/track/numbers.h"
#include "util/result.h"

// Evaluates a Result expression; on failure returns its error from the enclosing function, else
// declares `decl` from the value.
#define LUMAREL_CAT_(a, b) a##b
#define LUMAREL_CAT(a, b) LUMAREL_CAT_(a, b)
#define LUMAREL_TRY(decl, expr)                                               \
  auto LUMAREL_CAT(try_result_, __LINE__) = (expr);                           \
  if (!LUMAREL_CAT(try_result_, __LINE__))                                    \
    return util::fail(std::move(LUMAREL_CAT(try_result_, __LINE__)).error()); \
  decl = std::move(*LUMAREL_CAT(try_result_, __LINE__))
// Evaluates a Result<void> expression and returns its error on failure.
#define LUMAREL_CHECK(expr)                                                                               \
  do {                                                                                                    \
    if (auto check_result_ = (expr); !check_result_) return util::fail(std::move(check_result_).error()); \
  } while (0)

namespace music::track::detail {

using document::split_first_word;
using document::split_whitespace;
using document::trim;
using Words = std::vector<std::string_view>;

inline std::string quote(std::string_view word) {
  std::string quoted;
  quoted.reserve(word.size() + 2);
  quoted += '\'';
  quoted += word;
  quoted += '\'';
  return quoted;
}

// Orders floats with every NaN after all numbers, so that sorting is always well defined.
inline bool beat_less(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// A track error inside a block, reported at the block line (shifted to the document line later).
inline document::ParseError at_line(std::size_t line, ParseError error) {
  return document::ParseError::at_line(line, std::move(error));
}

// Appends " " + the canonical number.
inline void put(std::string& out, float value) {
  out += ' ';
  out += format_float(value);
}

}  // namespace music::track::detail
