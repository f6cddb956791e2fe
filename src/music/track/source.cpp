// Reading documents from files (tools only).
#include "music/track/source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace music::track {

namespace {

// Whether `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    i += n;
  }
  return true;
}

}  // namespace

bool is_std_path(std::string_view path) {
  return path.starts_with("std:");
}

util::Result<std::string, ParseError> read_source_text(const std::filesystem::path& path) {
  const std::string text_path = path.string();
  if (is_std_path(text_path))
    return util::fail(ParseError{ParseError::Kind::ImportRead, 0,
                                 "unknown std import (enable the 'std-instruments' feature)", path});
  if (text_path.find("://") != std::string::npos)
    return util::fail(
        ParseError{ParseError::Kind::ImportDownload, 0, "the 'online' feature is disabled", path});
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    return util::fail(ParseError{ParseError::Kind::ImportRead, 0, "Is a directory", path});
  std::ifstream file(path, std::ios::binary);
  if (!file) return util::fail(ParseError{ParseError::Kind::ImportRead, 0, std::strerror(errno), path});
  std::ostringstream buffer;
  buffer << file.rdbuf();
  if (file.bad()) return util::fail(ParseError{ParseError::Kind::ImportRead, 0, std::strerror(errno), path});
  std::string text = std::move(buffer).str();
  if (!valid_utf8(text))
    return util::fail(
        ParseError{ParseError::Kind::ImportRead, 0, "stream did not contain valid UTF-8", path});
  return text;
}

util::Result<std::string, document::ParseError> read_source(const std::filesystem::path& path) {
  auto text = read_source_text(path);
  if (!text) return util::fail(document::ParseError::other(std::move(text).error()));
  return std::move(*text);
}

}  // namespace music::track
