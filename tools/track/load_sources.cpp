/*
 * Reads the command line's files into named sources and makes error text fit for a terminal.
 * load_sources takes the entry first and gives up at the first file it cannot read, so a caller
 * gets either all sources or one message. load_error_text adds the entry's path where needed and
 * passes the result through printable.
 */
#include "load_sources.h"

#include <filesystem>

#include "music/track/source.h"

namespace tools::track {

util::Result<LoadedSources, std::string> load_sources(const std::string& entry,
                                                      const std::vector<std::string>& files) {
  LoadedSources loaded;
  loaded.entry = std::filesystem::path(entry).filename().string();
  loaded.entry_path = entry;
  std::vector<std::string> paths{entry};
  paths.insert(paths.end(), files.begin(), files.end());
  for (const std::string& path : paths) {
    // Named on the command line, these are files rather than imports, and their errors say so.
    auto text = music::track::read_source_text(path);
    if (!text) return util::fail("file '" + path + "': " + text.error().message_text);
    loaded.sources.emplace_back(std::filesystem::path(path).filename().string(), std::move(*text));
  }
  return loaded;
}

std::string load_error_text(const LoadedSources& loaded, const music::document::ParseError& error) {
  std::string text = error.message();
  if (error.kind != music::document::ParseError::Kind::InImport)
    text = "in file '" + loaded.entry_path + "': " + text;
  return printable(text);
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // A line break is escaped too, as \x0a, so a message from here stays on one line.
      if ((b < 0x20 && b != '\t') || b == 0x7F)
        escape(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A well-formed multi-byte sequence is kept whole; anything else is escaped byte by byte.
    const std::size_t n = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // The lead byte sets the length, and each following byte must have 10 as its top bits. C3 A9
    // is kept as one character; C3 before an 'x' becomes \xc3, and the 'x' is then read afresh.
    bool whole = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      escape(b);
      ++i;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace tools::track
