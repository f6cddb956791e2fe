// Reading documents from files (tools only).
#include "music/track/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "music/track/limits.h"

namespace music::track {

namespace {

// The offset of the first byte of `text` that is not well-formed UTF-8, or nullopt.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return i;
    std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) return i;
      c = (c << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return i;
    i += n;
  }
  return std::nullopt;
}

// "line 3, byte 17": where `offset` lies, lines and bytes counted from 1.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return "line " + std::to_string(line) + ", byte " + std::to_string(column);
}

// Why a document's bytes are not text the parser reads as its author meant, or nullopt: invalid UTF-8,
// or carriage returns that end lines without a line feed (old Mac line ends), which would read as one
// line holding the whole document.
std::optional<std::string> text_problem(std::string_view text) {
  if (auto bad = first_invalid_utf8(text)) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[*bad]));
    return "invalid UTF-8 at " + position_of(text, *bad) + " (the byte " + byte + ")";
  }
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1))
    if (cr + 1 == text.size() || text[cr + 1] != '\n')
      return "a carriage return without a line feed at " + position_of(text, cr) +
             ": lines must end with LF or CRLF, not CR alone (old Mac line ends)";
  return std::nullopt;
}

}  // namespace

util::Result<std::string, std::string> read_document_file(const std::filesystem::path& path) {
  // Opened without blocking and checked with fstat before any byte is read: a FIFO would wait for a
  // writer forever, and a device such as /dev/zero never ends.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return util::fail(std::string(std::strerror(errno)));
  // Closes the descriptor on each return below. It is declared after the check on fd, so close
  // does not see a negative value.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return util::fail(std::string(std::strerror(errno)));
  // Tested ahead of the general check, which would also refuse a directory but with a less exact
  // message.
  if (S_ISDIR(st.st_mode)) return util::fail(std::string("Is a directory"));
  if (!S_ISREG(st.st_mode)) return util::fail(std::string("not a regular file"));
  const auto too_large = [] {
    return "larger than the " + std::to_string(kMaxDocumentBytes >> 20) + " MiB a document may hold";
  };
  // Refused before the buffer is allocated, so a huge file costs no memory.
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxDocumentBytes) return util::fail(too_large());
  // The size may change while reading: read up to one byte past the limit and no further.
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer does not prove the end of the file, and a read of zero bytes would look like
    // one, so room is made first. A 100-byte file fills 100, grows to 4196, reads 0 and is cut
    // back to 100. The cap leaves one spare byte: if that gets filled, the file is over the limit.
    if (filled == text.size()) {
      if (text.size() > kMaxDocumentBytes) return util::fail(too_large());
      text.resize(std::min(text.size() + 4096, kMaxDocumentBytes + 1));
    }
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0) {
      // An interrupted read delivered nothing and filled is unchanged, so the same read is simply
      // repeated.
      if (errno == EINTR) continue;
      return util::fail(std::string(std::strerror(errno)));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

bool is_std_path(std::string_view path) {
  return path.starts_with("std:");
}

util::Result<std::string, ParseError> read_source_text(const std::filesystem::path& path) {
  const std::string text_path = path.string();
  if (is_std_path(text_path))
    return util::fail(ParseError{ParseError::Kind::ImportRead, 0,
                                 "unknown std import (this program has no built-in instruments)", path});
  if (text_path.find("://") != std::string::npos)
    return util::fail(
        ParseError{ParseError::Kind::ImportDownload, 0, "this program reads imports from files only", path});
  auto text = read_document_file(path);
  if (!text) return util::fail(ParseError{ParseError::Kind::ImportRead, 0, std::move(text).error(), path});
  if (auto problem = text_problem(*text))
    return util::fail(ParseError{ParseError::Kind::ImportRead, 0, std::move(*problem), path});
  return std::move(*text);
}

util::Result<std::string, document::ParseError> read_source(const std::filesystem::path& path) {
  auto text = read_source_text(path);
  if (!text) return util::fail(document::ParseError::other(std::move(text).error()));
  return std::move(*text);
}

}  // namespace music::track
