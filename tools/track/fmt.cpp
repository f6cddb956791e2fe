// lumarel-track fmt FILE
#include <iostream>

#include "commands.h"
#include "load_sources.h"
#include "music/track/sections.h"
#include "music/track/source.h"

namespace tools::track {

// The formatted text goes to standard output and FILE is left as it was. Exit code 2 means wrong
// usage or an unreadable file, 1 a document that does not parse.
int run_fmt(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarel-track fmt FILE\n";
    return 2;
  }
  auto text = music::track::read_source_text(args[0]);
  if (!text) {
    std::cerr << "lumarel-track: file '" << args[0] << "': " << text.error().message_text << "\n";
    return 2;
  }
  auto document = music::track::TrackDocument::parse_with(*text, false);
  if (!document) {
    // The message may quote the document, hence printable.
    std::cerr << "error: " << printable("in file '" + args[0] + "': " + document.error().message()) << "\n";
    return 1;
  }
  std::cout << document->to_text();
  return 0;
}

}  // namespace tools::track
