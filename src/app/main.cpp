// Lumarel: an album in three acts. The music is listening.
#include <cstdio>

#include "app/command_line.h"
#include "app/shell.h"

// Parses the arguments after the program name, then either answers at once or runs the game. A bad
// command line exits with 2, and help wins over version.
int main(int argc, char** argv) {
  const auto options = app::parse_command_line({argv + (argc > 0 ? 1 : 0), argv + argc});
  if (!options) {
    std::fprintf(stderr, "lumarel: %s\n", options.error().message().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(app::help_text().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::fputs(app::version_text().c_str(), stdout);
    return 0;
  }
  return app::run_main(*options);
}
