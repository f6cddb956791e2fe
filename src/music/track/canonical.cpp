/*
 * Compares two texts word by word, accepting different spellings only where both words read as
 * numbers that nearly agree; unequal word counts fail before any number is read.
 */
#include "music/track/canonical.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "music/document/text.h"
#include "music/track/numbers.h"

namespace music::track {

namespace {

// Words split at whitespace and commas, so that curve points compare number by number.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view word : document::split_whitespace(text)) {
    while (!word.empty()) {
      const std::size_t comma = word.find(',');
      // An empty piece is skipped, so "1,,2" and "1, 2" both give two words.
      if (comma != 0) out.push_back(word.substr(0, comma));
      if (comma == std::string_view::npos) break;
      word.remove_prefix(comma + 1);
    }
  }
  return out;
}

bool close(float a, float b) {
  if (a == b || (std::isnan(a) && std::isnan(b))) return true;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // The tolerance is relative above magnitude 1 and absolute below it: 1000 and 1000.05 match
  // (limit about 0.1), 0 and 0.001 do not.
  const float scale = std::max({std::abs(a), std::abs(b), 1.0f});
  return std::abs(a - b) <= 1e-4f * scale;
}

}  // namespace

bool texts_match_within_rounding(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const auto ta = tokens(a), tb = tokens(b);
  if (ta.size() != tb.size()) return false;
  for (std::size_t i = 0; i < ta.size(); ++i) {
    if (ta[i] == tb[i]) continue;
    auto x = read_float(ta[i]), y = read_float(tb[i]);
    if (!x || !y || !close(*x, *y)) return false;
  }
  return true;
}

}  // namespace music::track
