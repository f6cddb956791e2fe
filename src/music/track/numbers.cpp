/*
 * Turns words of a track document into numbers and flags, and floats back into text. The read
 * functions return an empty optional for a malformed word; the parse functions build on them and
 * turn that into an error with the line, the label and the offending word. Beats, pitches and
 * finite values go through parse_float first and then a range check, so a malformed number and one
 * past a limit get different messages. No state is kept between calls.
 */
#include "music/track/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "music/track/limits.h"
#include "music/track/parse_support.h"

namespace music::track {

namespace {

// Gives messages such as "invalid number for start: 'abc'".
std::string quoted_message(std::string_view what, std::string_view label, std::string_view text) {
  std::string m(what);
  m += " for ";
  m += label;
  m += ": '";
  m += text;
  m += "'";
  return m;
}

}  // namespace

namespace {

// Plain decimals with at most 7 digits ("-12", "0.25", "132") are most of every document. Their
// digits form an integer below 2^24 and the divisor a power of ten below 10^8, both exact in a
// float, so one division gives the correctly rounded value, the same as a full parser's.
std::optional<float> read_short_decimal(std::string_view text) {
  // Indexed by the number of fraction digits, which can't pass the 7 digits allowed in total.
  // "-12.5" has mantissa 125 and one fraction digit: 125 / 10, then negated.
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::uint32_t mantissa = 0;
  int digits = 0, fraction_digits = 0;
  bool dot = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Empty here means "not a short decimal", not "invalid": read_float then tries the full
      // parser. Leading zeros count as digits too.
      if (++digits > 7) return std::nullopt;
      mantissa = mantissa * 10 + static_cast<std::uint32_t>(c - '0');
      if (dot) ++fraction_digits;
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      return std::nullopt;
    }
  }
  // Catches "", "-" and ".", which hold no digit.
  if (digits == 0) return std::nullopt;
  const float value = static_cast<float>(mantissa) / kPowers[fraction_digits];
  return negative ? -value : value;
}

}  // namespace

std::optional<float> read_float(std::string_view text) {
  if (auto quick = read_short_decimal(text)) return quick;
  // A leading "+" is accepted like any float parser does; from_chars does not take it.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole word must be used, so "1.5x" is refused. This comes before the range check so that
  // trailing characters also fail on a number that is too large.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small gives zero, as strtof rounds.
    std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// One leading plus is allowed. A minus sign, trailing characters or a value past 4294967295 give
// an empty result.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Infinity and NaN are valid here; callers that need a bound use the checked variants below.
util::Result<float, ParseError> parse_float(std::string_view text, std::string_view label, std::size_t line) {
  if (auto value = read_float(text)) return *value;
  return util::fail(err(line, quoted_message("invalid number", label, text)));
}

// Zero, a malformed word and an overflow all get the same message.
util::Result<std::uint32_t, ParseError> parse_positive(std::string_view text, std::string_view label,
                                                       std::size_t line) {
  if (auto value = read_u32(text); value && *value > 0) return *value;
  return util::fail(err(line, quoted_message("invalid positive integer", label, text)));
}

namespace {

std::string limit_message(std::string_view label, std::string_view text, std::string_view limit) {
  std::string m(label);
  m += " '";
  m += text;
  m += "' is ";
  m += limit;
  return m;
}

}  // namespace

util::Result<float, ParseError> parse_beat(std::string_view text, std::string_view label, std::size_t line) {
  LUMAREL_TRY(const float value, parse_float(text, label, line));
  // The negated comparison refuses NaN along with values past the limit on either side; exactly
  // 65536 passes. "70000" as a start gives "start '70000' is past the largest beat position
  // (65536)".
  if (!(std::fabs(value) <= kMaxBeat))
    return util::fail(err(
        line, limit_message(label, text, "past the largest beat position (" + format_float(kMaxBeat) + ")")));
  return value;
}

util::Result<float, ParseError> parse_pitch(std::string_view text, std::string_view label, std::size_t line) {
  LUMAREL_TRY(const float value, parse_float(text, label, line));
  if (!(std::fabs(value) <= kMaxPitch))
    return util::fail(err(
        line,
        limit_message(label, text, "past the largest pitch (" + format_float(kMaxPitch) + " semitones)")));
  return value;
}

// Refuses only infinity and NaN; the size of the value is not limited.
util::Result<float, ParseError> parse_finite(std::string_view text, std::string_view label,
                                             std::size_t line) {
  LUMAREL_TRY(const float value, parse_float(text, label, line));
  if (!std::isfinite(value)) return util::fail(err(line, limit_message(label, text, "not a finite number")));
  return value;
}

util::Result<void, ParseError> check_note_count(std::size_t notes, std::size_t line) {
  if (notes > kMaxNotesPerBlock)
    return util::fail(err(line, "more than " + std::to_string(kMaxNotesPerBlock) + " notes in one block"));
  return {};
}

util::Result<bool, ParseError> parse_bool(std::string_view text, std::string_view label, std::size_t line) {
  if (text == "true" || text == "on" || text == "yes") return true;
  if (text == "false" || text == "off" || text == "no") return false;
  return util::fail(err(line, quoted_message("invalid bool", label, text)));
}

// Reads the value that follows an option word and moves past it, even if it turns out invalid.
// With no word left, the position stays and the caller's own message is used.
util::Result<float, ParseError> parse_next_float(std::span<const std::string_view> words, std::size_t& at,
                                                 std::string_view label, std::string_view missing_message,
                                                 std::size_t line) {
  if (at >= words.size()) return util::fail(err(line, std::string(missing_message)));
  return parse_float(words[at++], label, line);
}

std::string format_float(float value) {
  if (std::isnan(value)) return "nan";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

}  // namespace music::track
