/*
 * Turns the program's arguments into an Options record, or into an error value that can describe
 * itself. The parser walks the arguments once from left to right and stops at the first one it
 * cannot use. Nothing here prints or exits: the texts come back as strings for the caller to show.
 */
#include "app/command_line.h"

#include <string_view>

namespace app {

// Anything with bad_value set that is neither --album nor --watch falls through to the --autoplay
// text, matching the default of `option`.
std::string CommandLineError::message() const {
  if (bad_value && option == "--album") return "--album takes a folder of track documents";
  if (bad_value && option == "--watch") return "--watch reloads the album of --album DIR";
  if (bad_value) {
    // The parser puts the option's own name in `argument` when the bot is missing, so there is no
    // value to quote.
    return "--autoplay takes a bot: fire, hold, graze or idle" +
           (argument == "--autoplay" ? std::string() : " (not '" + argument + "')");
  }
  // The size test comes first, so front() is not reached on an empty argument; a lone "-" counts
  // as an unexpected argument, not an option.
  const bool option = argument.size() > 1 && argument.front() == '-';
  return std::string(option ? "unknown option '" : "unexpected argument '") + argument +
         "' (see lumarel --help)";
}

util::Result<Options, CommandLineError> parse_command_line(std::span<const char* const> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view a(arguments[i]);
    // Help does not end the parse: a bad argument after it still makes the whole call fail.
    if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--fullscreen") {
      options.fullscreen = true;
    } else if (a == "--windowed") {
      options.fullscreen = false;
    } else if (a == "--frame-stats") {
      options.frame_stats = true;
    } else if (a == "--events") {
      options.events = true;
    } else if (a == "--autoplay") {
      // Without this check a trailing --autoplay would read past the end of the span.
      if (i + 1 == arguments.size()) return util::fail(CommandLineError{std::string(a), true});
      const std::string_view bot(arguments[++i]);
      options.autoplay = game::autopilot::parse_bot(bot);
      if (!options.autoplay) return util::fail(CommandLineError{std::string(bot), true});
    } else if (a == "--album") {
      // An empty DIR counts as a missing one. The next argument is only looked at here; `i` moves
      // past it below, once it is accepted.
      if (i + 1 == arguments.size() || std::string_view(arguments[i + 1]).empty())
        return util::fail(CommandLineError{std::string(a), true, "--album"});
      options.album = std::filesystem::path(arguments[++i]);
    } else if (a == "--watch") {
      options.watch = true;
    } else {
      return util::fail(CommandLineError{std::string(a)});
    }
  }
  // Tested after the loop so that --watch may come before --album.
  if (options.watch && !options.album) return util::fail(CommandLineError{"--watch", true, "--watch"});
  return options;
}

std::string help_text() {
  return "Usage: lumarel [OPTION]...\n"
         "A music-driven shoot-'em-up: an album in three acts. The music is listening.\n"
         "\n"
         "  --fullscreen   start fullscreen (this start only; F11 switches at any time)\n"
         "  --windowed     start in a window (this start only)\n"
         "  --frame-stats  print frame-time statistics to standard error\n"
         "  --events       print the run's events to standard output as they happen\n"
         "  --autoplay BOT let a bot fly the ship: fire, hold, graze or idle (a demo; its\n"
         "                 runs stay out of the high scores)\n"
         "  --album DIR    play the track documents in DIR instead of the built-in album\n"
         "                 (the same file names; see the track format manual)\n"
         "  --watch        with --album, reload the album when a document changes: the\n"
         "                 music takes the edit at the next bar\n"
         "  -h, --help     print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Settings are kept in $XDG_CONFIG_HOME/lumarel/settings (else ~/.config/lumarel/settings),\n"
         "the high scores in $XDG_DATA_HOME/lumarel/scores (else ~/.local/share/lumarel/scores).\n"
         "See lumarel(6) for the controls.\n";
}

// LUMAREL_VERSION must be a string literal, since it is joined to its neighbours at compile time.
std::string version_text() {
  return "lumarel " LUMAREL_VERSION "\n";
}

}  // namespace app
