// lumarel-track: the music engine's command-line tool. One subcommand per file; each registers a
// line in the table below.
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "commands.h"
#include "util/memory.h"

namespace {

struct Command {
  const char* name;
  const char* usage;
  int (*run)(const tools::track::Args&);
};

const Command kCommands[] = {
    {"check", "check ENTRY [FILE...]   load the files as one song graph and report what does not resolve",
     tools::track::run_check},
    {"fmt", "fmt FILE                print the canonical text of a document", tools::track::run_fmt},
    {"render",
     "render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav\n"
     "                          render every layer of a song once, mix it as heard at its start, write a WAV",
     tools::track::run_render},
    {"play",
     "play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at SECONDS:NAME=VALUE]... [--seconds S] [--out "
     "OUT.wav]\n"
     "                          play the graph with the song player (offline into a WAV with --out); print "
     "each song",
     tools::track::run_play},
    {"report",
     "report ENTRY [FILE...] [--state NAME=VALUE,...]...\n"
     "                          render every song (at its defaults and with bound parameters at 1, or in "
     "the\n"
     "                          given states); print loudness, range, true peak, DC, correlation, loop "
     "seams\n"
     "                          and each bound layer's share",
     tools::track::run_report},
};

int usage(std::ostream& out, int code) {
  out << "usage: lumarel-track COMMAND [ARGS...]\n";
  for (const Command& command : kCommands) out << "  lumarel-track " << command.usage << "\n";
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(std::cerr, 2);
  util::keep_freed_memory();  // renders as the game does
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return usage(std::cout, 0);
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    // The commands report document and player errors as values; what is left is running out of memory,
    // which must still end with a message and an exit code rather than an abort.
    try {
      return command.run(tools::track::Args(argv + 2, argv + argc));
    } catch (const std::bad_alloc&) {
      std::cerr << "lumarel-track " << command.name << ": out of memory\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "lumarel-track " << command.name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "lumarel-track: unknown command '" << argv[1] << "'\n";
  return usage(std::cerr, 2);
}
