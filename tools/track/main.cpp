// lumarel-track: the music engine's command-line tool. One subcommand per file; each registers a
// line in the table below.
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "commands.h"
#include "util/memory.h"

namespace {

struct Command {
  const char* name;
  const char* usage;
  const char* summary;
  int (*run)(const tools::track::Args&);
};

// `usage` is the synopsis after "lumarel-track "; `summary` the lines under it. Both stay within 80
// columns in --help.
const Command kCommands[] = {
    {"check", "check ENTRY [FILE...]", "load the graph; list what does not resolve (exit 1 on any finding)",
     tools::track::run_check},
    {"fmt", "fmt FILE", "print the canonical text of a document", tools::track::run_fmt},
    {"render", "render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav",
     "render every layer of a song once, mixed as heard at its start, into a WAV", tools::track::run_render},
    {"play",
     "play ENTRY [FILE...] [--param NAME=VALUE]... [--watch]\n"
     "       [--param-at SECONDS:NAME=VALUE]... [--seconds S] [--out OUT.wav]",
     "play the graph with the game's song player, on the default output or\n"
     "offline into OUT.wav; print each song; --watch reloads edited files",
     tools::track::run_play},
    {"report", "report ENTRY [FILE...] [--state NAME=VALUE,...]...",
     "render every song (at its defaults and with bound parameters at 1, or in\n"
     "the given states); print loudness, range, peaks, DC, correlation, seams",
     tools::track::run_report},
    {"graph", "graph ENTRY [FILE...] [--format dot|svg] [--out FILE]",
     "draw the song graph: songs, jumps and their conditions, the entry marked", tools::track::run_graph},
    {"lsp", "lsp",
     "a language server for editors on standard input and output: diagnostics,\n"
     "definitions and hovers across imports, completion of directives",
     tools::track::run_lsp},
};

// Prints `text` with every line indented by `indent` spaces.
void indented(std::ostream& out, const char* text, int indent) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    out << std::string(static_cast<std::size_t>(indent), ' ') << rest.substr(0, end) << "\n";
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

int usage(std::ostream& out, int code) {
  out << "usage: lumarel-track COMMAND [ARGS...]\n"
         "       lumarel-track --version | --help\n"
         "\n"
         "ENTRY is the track document whose first song starts the graph. FILE... are the\n"
         "documents it imports, matched by file name, so the graph loads as the game\n"
         "loads its album. The manual of the format:\n"
         "  " LUMAREL_MANUAL
         "\n"
         "\n"
         "commands:\n";
  for (const Command& command : kCommands) {
    indented(out, command.usage, 2);
    indented(out, command.summary, 6);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage(std::cerr, 2);
  util::keep_freed_memory();  // renders as the game does
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return usage(std::cout, 0);
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << "lumarel-track " LUMAREL_VERSION "\n";
    return 0;
  }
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
