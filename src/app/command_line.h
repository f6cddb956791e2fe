// The command line of `lumarel`: what a start asks for, parsed into a plain record.
//
//   auto options = app::parse_command_line({argv + 1, argv + argc});
//   if (!options) { std::fprintf(stderr, "lumarel: %s\n", options.error().message().c_str()); return 2; }
//
// Options (each at most once is enough; repeating one is harmless, the last of --fullscreen and
// --windowed wins):
//   -h, --help       print the usage and exit
//   --version        print "lumarel VERSION" and exit
//   --fullscreen     start fullscreen, this start only (the saved setting is kept)
//   --windowed       start in a window, this start only
//   --frame-stats    print frame-time statistics to stderr at exit (app/frame_stats.h)
//   --events         print the run's events to stdout as they happen
//   --autoplay BOT   a bot flies the ship (fire, hold, graze or idle); its runs stay out of the score table
//   --album DIR      play the track documents of DIR instead of the built-in album (audio/album.h)
//   --watch          with --album: reload the album while the game plays when a document changes
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "game/autopilot/bots.h"
#include "util/result.h"

namespace app {

struct Options {
  bool help = false;
  bool version = false;
  std::optional<bool> fullscreen =
      std::nullopt;  // --fullscreen (true) or --windowed (false); none: the saved setting
  bool frame_stats = false;
  bool events = false;
  std::optional<game::autopilot::BotKind> autoplay = std::nullopt;  // --autoplay BOT
  std::optional<std::filesystem::path> album = std::nullopt;        // --album DIR
  bool watch = false;                                               // --watch
};

// An argument that is not an option of the program, or an option without a value it takes.
struct CommandLineError {
  std::string argument;
  bool bad_value = false;             // `argument` is the value (or the option, when its value is missing)
  std::string option = "--autoplay";  // the option of a bad or missing value
  // "unknown option '--x' (see lumarel --help)", "unexpected argument 'x' ..." for a non-option,
  // "--autoplay takes a bot: fire, hold, graze or idle (not 'x')", "--album takes a folder of track
  // documents", or "--watch reloads the album of --album DIR".
  std::string message() const;
};

// Parses the arguments after the program name.
util::Result<Options, CommandLineError> parse_command_line(std::span<const char* const> arguments);

// The text printed by --help and --version, each ending in a line feed.
std::string help_text();
std::string version_text();

}  // namespace app
