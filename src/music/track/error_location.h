// Where a load error of a song graph is: the document (by its source name), the line in it, and the
// message without the "line N: " prefixes that the error's own text carries. For the tools that point a
// composer at the line ("verse.track:12: unexpected note token 'loud'") and for editors.
//
// Song and subtitle errors count their line within the block they happened in, and the error does not
// say which block that was: the block is found by parsing each one of its section again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "music/document/error.h"
#include "music/track/program.h"

namespace music::track {

struct ErrorLocation {
  std::string file;      // the source name of the document ("verse.track")
  std::size_t line = 0;  // 1-based line in that document; 0 when the error has none
  std::string message;   // "unexpected note token 'loud'"
  std::string word;      // the word the message is about, when it quotes one ("loud"); may be empty

  // "verse.track:12: unexpected note token 'loud'", or "verse.track: ..." without a line.
  std::string text() const;
};

// Locates `error`, an error of SongProgram::from_sources(entry, sources). An error inside an import is
// located in the imported document (the innermost, for imports of imports).
ErrorLocation locate_error(const document::ParseError& error, std::string_view entry,
                           const std::vector<Source>& sources);

}  // namespace music::track
