#include "load_sources.h"

#include <filesystem>

#include "music/track/source.h"

namespace tools::track {

util::Result<LoadedSources, std::string> load_sources(const std::string& entry,
                                                      const std::vector<std::string>& files) {
  LoadedSources loaded;
  loaded.entry = std::filesystem::path(entry).filename().string();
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

}  // namespace tools::track
