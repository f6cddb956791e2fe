// lumarel-track check ENTRY [FILE...]
#include <iostream>

#include "commands.h"
#include "load_sources.h"
#include "music/track/program.h"

namespace tools::track {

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
  auto program = music::track::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) {
    std::cerr << "error: " << program.error().message() << "\n";
    return 1;
  }
  for (const std::string& name : program->unresolved_jump_targets())
    std::cout << "unresolved jump target: " << name << "\n";
  for (const std::string& text : program->unresolved_jump_markers())
    std::cout << "unresolved jump marker: " << text << "\n";
  for (const std::string& name : program->cyclic_subtracks())
    std::cout << "cyclic subtrack: " << name << "\n";
  const auto& sections = program->document.sections;
  std::cout << "ok: " << sections.songs.items.size() << " songs, " << sections.layers.items.size()
            << " layers, " << sections.sounds.items.size() << " sounds, " << sections.motifs.items.size()
            << " motifs\n";
  return 0;
}

}  // namespace tools::track
