#include "music/track/error_location.h"

#include <filesystem>

#include "music/document/outline.h"
#include "music/document/text.h"
#include "music/track/song.h"
#include "music/track/subtitles.h"

namespace music::track {
namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// "line 9: line 1: unexpected note token 'loud'" -> "unexpected note token 'loud'".
std::string without_line_prefixes(std::string message) {
  while (message.starts_with("line ")) {
    const auto colon = message.find(": ");
    if (colon == std::string::npos || message.find_first_not_of("0123456789", 5) != colon) break;
    message.erase(0, colon + 2);
  }
  return message;
}

// The first word a message quotes ('...'): what the error is about ("unexpected note token 'loud'");
// later quotes are hints ("move it into a '## <name>' block").
std::string quoted_word(const std::string& message) {
  const auto open = message.find('\'');
  if (open == std::string::npos) return {};
  const auto close = message.find('\'', open + 1);
  if (close == std::string::npos) return {};
  return message.substr(open + 1, close - open - 1);
}

// The 1-based document line of a song or subtitle error that counts `line` within its block.
std::optional<std::size_t> block_line(std::string_view text, const std::string& message, std::size_t line) {
  auto split = document::split_document(text);
  if (!split) return std::nullopt;
  for (const auto& section : split->sections) {
    if (section.title != "Songs" && section.title != "Subtitles") continue;
    for (const auto& block : section.blocks) {
      std::string own;
      if (section.title == "Songs") {
        if (auto song = Song::parse(block.lines); !song) own = song.error().message();
      } else if (auto subtitles = SubtitleTrack::parse(block.lines); !subtitles) {
        own = subtitles.error().message();
      }
      if (own == message) return block.line + line - 1;
    }
  }
  return std::nullopt;
}

// The first heading that goes more than one level deeper than the one before it.
std::size_t skipped_heading(std::string_view text) {
  const auto lines = lines_of(text);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with('#')) continue;
    std::size_t level = 0;
    while (level < lines[i].size() && lines[i][level] == '#') ++level;
    if (level > depth + 1) return i + 1;
    depth = level;
  }
  return 0;
}

std::string_view text_of(std::string_view file, const std::vector<Source>& sources) {
  // A later source of a name replaces an earlier one, as the loader takes them.
  for (auto it = sources.rbegin(); it != sources.rend(); ++it)
    if (it->first == file) return it->second;
  return {};
}

}  // namespace

std::string ErrorLocation::text() const {
  std::string out = file;
  if (line) {
    out += ':';
    out += std::to_string(line);
  }
  out += ": ";
  out += message;
  return out;
}

ErrorLocation locate_error(const document::ParseError& error, std::string_view entry,
                           const std::vector<Source>& sources) {
  using Kind = document::ParseError::Kind;
  ErrorLocation at{std::string(entry), 0, error.message(), {}};
  const std::string_view text = text_of(entry, sources);
  switch (error.kind) {
    case Kind::InImport:
      if (const auto* inner = error.import_error())
        return locate_error(*inner, std::filesystem::path(error.text).filename().string(), sources);
      break;
    case Kind::Line:
      at.line = error.line;
      at.message = without_line_prefixes(at.message);
      break;
    case Kind::SubheaderWithoutHeader:
      at.line = skipped_heading(text);
      break;
    case Kind::LineOutsideSection:
    case Kind::Other:
      if (const auto* inner = error.inner.get<ParseError>(); inner && inner->kind == ParseError::Kind::Line) {
        at.message = inner->message_text;
        // Line 0 is the graph's own complaint ("the entry document defines no song"); a preamble error
        // counts document lines; a song or subtitle error counts within its block.
        if (inner->line > 0) at.line = block_line(text, error.message(), inner->line).value_or(inner->line);
      } else if (at.message.starts_with('\'')) {
        // A document-level message quotes the line it is about.
        const std::string quoted = quoted_word(at.message);
        const auto lines = lines_of(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          if (!quoted.empty() && document::trim(lines[i]) == quoted) {
            at.line = i + 1;
            break;
          }
        }
      }
      break;
  }
  at.word = quoted_word(at.message);
  return at;
}

}  // namespace music::track
