/*
 * Splits and trims UTF-8 text without copying it: results are views into the caller's buffer, so
 * that buffer must outlive them. The trimming and word functions rest on whitespace_at, with
 * shortcuts for ASCII bytes, and only other bytes are decoded. split_lines works on raw bytes and
 * needs no decoding.
 */
#include "music/document/text.h"

#include <cstdint>

namespace music::document {

namespace {

bool is_space_code_point(std::uint32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the well-formed UTF-8 character at the start of `text`; 0 bytes when malformed.
std::uint32_t decode(std::string_view text, std::size_t& size) {
  // The size doubles as the success flag: it stays 0 on each early return, since a code point of 0
  // is also a valid result.
  size = 0;
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    size = 1;
    return b0;
  }
  // The lead byte gives the length. A continuation byte (0x80 to 0xBF) cannot start a character
  // and yields 0.
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || n > text.size()) return 0;
  // The mask keeps the payload bits of the lead byte. For E2 80 83, n is 3, the mask is 0x0F, and
  // c grows from 0x02 to 0x80 to 0x2003, which is a space.
  std::uint32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  size = n;
  return c;
}

}  // namespace

bool whitespace_at(std::string_view text, std::size_t& size) {
  // Most text is ASCII: answer those bytes without decoding.
  if (!text.empty() && static_cast<unsigned char>(text[0]) < 0x80) {
    size = 1;
    const char c = text[0];
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  // The size may be nonzero for a character that is not whitespace, so callers must test the
  // result before they skip by it.
  const std::uint32_t c = decode(text, size);
  if (size == 0) return false;
  return is_space_code_point(c);
}

std::size_t whitespace_before_end(std::string_view text) {
  // A character is at most 4 bytes: try each possible start.
  for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    std::size_t size = 0;
    // The match must reach exactly to the end. In " x" the try with n = 2 finds a space, but its
    // size of 1 shows that it is not the last character.
    if (whitespace_at(text.substr(text.size() - n), size) && size == n) return n;
  }
  return 0;
}

std::string_view trim_start(std::string_view text) {
  std::size_t size = 0;
  while (!text.empty() && whitespace_at(text, size)) text.remove_prefix(size);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
      if (last != ' ' && (last < '\t' || last > '\r')) break;
      text.remove_suffix(1);
      continue;
    }
    const std::size_t n = whitespace_before_end(text);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

std::string_view trim(std::string_view text) {
  return trim_end(trim_start(text));
}

bool is_blank(std::string_view text) {
  return trim_start(text).empty();
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  split_whitespace_into(text, words);
  return words;
}

void split_whitespace_into(std::string_view text, std::vector<std::string_view>& words) {
  words.clear();
  const std::size_t n = text.size();
  const char* const data = text.data();
  std::size_t i = 0;
  std::size_t start = 0;
  bool in_word = false;
  while (i < n) {
    const auto byte = static_cast<unsigned char>(data[i]);
    std::size_t size = 1;
    bool space;
    if (byte < 0x80) {
      space = byte == ' ' || (byte >= '\t' && byte <= '\r');
    } else {
      space = whitespace_at(std::string_view(data + i, n - i), size);
      // A non-space advances by one byte because its decoded size is 0 when malformed, which would
      // stall the loop. The remaining bytes of a valid character are continuation bytes, never
      // match as whitespace, and so stay in the word.
      if (!space) size = 1;
    }
    if (space) {
      if (in_word) words.emplace_back(data + start, i - start);
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = i;
    }
    i += size;
  }
  if (in_word) words.emplace_back(data + start, n - start);
}

std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
  std::size_t i = 0, size = 0;
  while (i < text.size() && !whitespace_at(text.substr(i), size)) ++i;
  // "title  My song" gives "title" and "My song"; text that starts with whitespace gives an empty
  // first word.
  return {text.substr(0, i), trim_start(text.substr(i))};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line has no "\n", so a "\r" at its end is kept.
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace music::document
