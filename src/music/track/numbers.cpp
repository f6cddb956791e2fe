#include "music/track/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace music::track {

namespace {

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

std::optional<float> read_float(std::string_view text) {
  // A leading "+" is accepted like any float parser does; from_chars does not take it.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  float value = 0.0f;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small gives zero, as strtof rounds.
    std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

util::Result<float, ParseError> parse_float(std::string_view text, std::string_view label, std::size_t line) {
  if (auto value = read_float(text)) return *value;
  return util::fail(err(line, quoted_message("invalid number", label, text)));
}

util::Result<std::uint32_t, ParseError> parse_positive(std::string_view text, std::string_view label,
                                                       std::size_t line) {
  if (auto value = read_u32(text); value && *value > 0) return *value;
  return util::fail(err(line, quoted_message("invalid positive integer", label, text)));
}

util::Result<bool, ParseError> parse_bool(std::string_view text, std::string_view label, std::size_t line) {
  if (text == "true" || text == "on" || text == "yes") return true;
  if (text == "false" || text == "off" || text == "no") return false;
  return util::fail(err(line, quoted_message("invalid bool", label, text)));
}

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
