/*
 * Frames messages on a byte stream by a length header, reading exactly the announced number of
 * bytes so that the stream then stands at the next header.
 */
#include "lsp_transport.h"

#include <charconv>
#include <cstddef>

namespace tools::track::lsp {
namespace {

// A message larger than this is not an editor talking (the largest document is 8 MiB; JSON escaping
// may double it).
constexpr std::size_t kMaxMessageBytes = std::size_t{32} << 20;

}  // namespace

std::optional<std::string> read_message(std::istream& in) {
  std::optional<std::size_t> length;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    constexpr std::string_view kLength = "Content-Length:";
    if (line.size() > kLength.size() && line.compare(0, kLength.size(), kLength) == 0) {
      std::size_t start = kLength.size();
      while (start < line.size() && line[start] == ' ') ++start;
      std::size_t value = 0;
      auto [end, ec] = std::from_chars(line.data() + start, line.data() + line.size(), value);
      // The digits must run to the end of the line: "12x" gives nullopt, not 12.
      if (ec != std::errc() || end != line.data() + line.size()) return std::nullopt;
      length = value;
    }
  }
  // The limit is checked before the body is allocated, so an oversized header costs no memory. A
  // message without a length is refused too.
  if (!in || !length || *length > kMaxMessageBytes) return std::nullopt;
  std::string body(*length, '\0');
  if (!in.read(body.data(), static_cast<std::streamsize>(body.size()))) return std::nullopt;
  return body;
}

void write_message(std::ostream& out, const std::string& body) {
  // size() counts bytes, not characters, which is the unit the header states.
  out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
  out.flush();
}

}  // namespace tools::track::lsp
