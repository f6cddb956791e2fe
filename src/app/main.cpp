// Lumarel: an album in three acts. The music is listening.
#include <cstdio>
#include <string_view>

#include "app/shell.h"

int main(int argc, char** argv) {
  app::StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--events") {
      options.events = true;
    } else {
      std::fprintf(stderr, "lumarel: unknown option '%s'\n", argv[i]);
      return 2;
    }
  }
  return app::run_main(options);
}
