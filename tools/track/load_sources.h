// Reading the files given on the command line as named sources, the way the game loads its
// embedded documents: each keyed by its file name, the entry being ENTRY's file name.
#pragma once

#include <string>
#include <vector>

#include "music/track/program.h"
#include "util/result.h"

namespace tools::track {

struct LoadedSources {
  std::string entry;                          // the entry's file name
  std::vector<music::track::Source> sources;  // (file name, text), entry first
};

// Reads `entry` and `files`. A file that cannot be read gives its message
// ("file 'x': not a regular file").
util::Result<LoadedSources, std::string> load_sources(const std::string& entry,
                                                      const std::vector<std::string>& files);

}  // namespace tools::track
