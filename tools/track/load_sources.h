// Reading the files given on the command line as named sources, the way the game loads its
// embedded documents: each keyed by its file name, the entry being ENTRY's file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "music/track/program.h"
#include "util/result.h"

namespace tools::track {

struct LoadedSources {
  std::string entry;                          // the entry's file name
  std::string entry_path;                     // the entry as given on the command line
  std::vector<music::track::Source> sources;  // (file name, text), entry first
};

// Reads `entry` and `files`. A file that cannot be read gives its message
// ("file 'x': not a regular file").
util::Result<LoadedSources, std::string> load_sources(const std::string& entry,
                                                      const std::vector<std::string>& files);

// The text of a failed graph load for the terminal: an error in the entry document names its file
// ("in file 'songs/a.track': line 21: ..."), as an error in an import names the import.
std::string load_error_text(const LoadedSources& loaded, const music::document::ParseError& error);

// `text` with control characters and bytes that are not UTF-8 written as \xNN (tab kept), so that a
// message quoting a document never sends raw bytes to the terminal.
std::string printable(std::string_view text);

}  // namespace tools::track
