// lumarel-track check ENTRY [FILE...]
//
// Loads the files as one song graph, the way the game loads its embedded documents, and prints every
// finding (tools/track/findings.h): songs naming layers that no document defines (alternates included), jump
// targets and markers that do not resolve, jump-ats at or past their song's end (never taken), layers with
// alternates placed as sub-tracks (only a song's own layers choose among alternates: placed, they are not
// heard), songs past their memory or work budget, cyclic sub-tracks, sub-tracks nested deeper than a layer
// may render, imports whose files were not given, and tempos that are not positive. Any finding makes the
// exit code 1, so the command can guard a composer's commit.
#include <filesystem>
#include <iostream>

#include "commands.h"
#include "findings.h"
#include "load_sources.h"
#include "music/track/program.h"

namespace tools::track {
namespace mtrack = music::track;

int run_check(const Args& args) {
  if (args.empty()) {
    std::cerr << "usage: lumarel-track check ENTRY [FILE...]\n";
    return 2;
  }
  auto loaded = load_sources(args[0], Args(args.begin() + 1, args.end()));
  if (!loaded) {
    std::cerr << "lumarel-track: " << loaded.error() << "\n";
    return 2;
  }
  auto program = mtrack::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) {
    std::cerr << "error: " << load_error_text(*loaded, program.error()) << "\n";
    return 1;
  }
  const std::vector<Finding> findings =
      find_problems(*loaded, *program, std::filesystem::absolute(args[0]).parent_path());
  for (const Finding& finding : findings) std::cout << finding.text << "\n";
  const auto& sections = program->document.sections;
  const std::size_t n = findings.size();
  std::cout << (n ? std::to_string(n) + (n == 1 ? " finding: " : " findings: ") : "ok: ")
            << sections.songs.items.size() << " songs, " << sections.layers.items.size() << " layers, "
            << sections.sounds.items.size() << " sounds, " << sections.motifs.items.size() << " motifs\n";
  return n ? 1 : 0;
}

}  // namespace tools::track
