// Saved settings: the player's music volume, effects volume, screen shake, fullscreen, audio offset,
// assists and rebound controls, kept across starts in a small text file a person can edit.
//
// File: `path()`, i.e. $XDG_CONFIG_HOME/lumarel/settings, else $HOME/.config/lumarel/settings. UTF-8 text,
// one setting per line as `name = value`; blank lines and lines starting with "#" are ignored:
//
//   # Lumarel settings. Volumes and screen shake go from 0 to 1; fullscreen is on or off.
//   music_volume = 0.25
//   effects_volume = 0.25
//   screen_shake = 1
//   fullscreen = off
//   audio_offset_ms = 0
//   assist = off
//   reduce_flashing = off
//   keys.fire = KeyZ          (only for controls the player rebound)
//   pad.fire = South, RightTrigger
//   render_scale = auto
//
//   settings::Loaded loaded = settings::load(*settings::path());   // at start
//   if (!loaded.problems.empty()) print(settings::describe(file, loaded.problems));
//   if (auto r = settings::save(file, values); !r) print(r.error().message());
//
// Loading never fails: a missing file gives the defaults; a line that cannot be read leaves its setting
// as it was (the default, unless an earlier line set it) and is reported as a problem; numbers are clamped
// to 0..1. Only a regular file of at most kMaxFileBytes is read, opened non-blocking
// (util::read_regular_file): anything else in its place (a FIFO, /dev/zero, a huge file) is one problem and
// gives the defaults. At most kMaxProblems problems are kept, the rest counted; the text of a file quoted in
// a problem has its non-printable bytes escaped. Saving replaces the file atomically (util::replace_file), so
// a crash or a full disk keeps the old file.
//
// Main thread only: plain data plus blocking file I/O in `load` and `save`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace settings {

// Largest audio offset, either way, in milliseconds.
inline constexpr int kMaxAudioOffsetMs = 500;
// How many pixels the playfield is drawn with, against the window's: AUTO lowers it when frames take too
// long (on a software renderer), the others fix it. Saved as auto, 100, 75 or 50.
enum class RenderScale : std::uint8_t { Auto, Full, ThreeQuarters, Half };

// The name it is saved and shown with: "auto", "100", "75", "50".
std::string_view render_scale_name(RenderScale scale);

// The settings, with the values a first start uses.
struct Settings {
  float music_volume = 0.25f;    // 0 to 1
  float effects_volume = 0.25f;  // 0 to 1
  float screen_shake = 1.0f;     // 0 to 1; scales the playfield's shake
  bool fullscreen = false;
  // Milliseconds the music is heard later than the output device reports (negative: earlier), -500 to
  // 500: the game draws and times its beat that much later.
  int audio_offset_ms = 0;
  bool assist = false;           // an easier run (more lives, slower bullets, longer protection)
  bool reduce_flashing = false;  // no full-screen flashes, nothing flickers faster than 3 Hz
  // Rebound controls by their names in the file ("fire", "move_up"): the names of their keys ("Space",
  // "KeyJ") and of their gamepad buttons ("South"). Only what the player changed is kept; an empty list
  // leaves the control without keys (or buttons). The names are checked by whoever applies them.
  std::map<std::string, std::vector<std::string>, std::less<>> keys = {};     // `keys.fire = Space, KeyJ`
  std::map<std::string, std::vector<std::string>, std::less<>> buttons = {};  // `pad.fire = South`
  RenderScale render_scale = RenderScale::Auto;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// A problem with the settings file; `message()` is its fixed English text.
struct Error {
  enum class Kind : std::uint8_t {
    Read,             // "Cannot read the settings file '{text}': {reason}" (text: the file)
    Syntax,           // "line {line}: expected 'name = value': '{text}'"
    UnknownSetting,   // "line {line}: unknown setting '{text}'"
    BadValue,         // "line {line}: invalid value for {name}: '{text}'"
    CreateDirectory,  // "Cannot create the settings directory: {reason}"
    Write,            // "Cannot save the settings: {reason}"
  };
  Kind kind;
  std::size_t line = 0;  // 1-based line of the file (Syntax, UnknownSetting, BadValue)
  std::string name;      // the setting (BadValue)
  std::string text;      // the offending text
  std::string reason;    // the system's error text (Read, CreateDirectory, Write)
  std::string message() const;
};

// Bytes of the settings file that are read: a file a person writes is a few hundred; a larger one is not
// a settings file and is not read at all.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;
// Problems kept in `Loaded::problems`; a damaged file of thousands of bad lines costs a count, not memory.
inline constexpr std::size_t kMaxProblems = 10;

// What a load found: the settings, and the problems met on the way (none for a good or missing file).
struct Loaded {
  Settings settings;
  std::vector<Error> problems;  // the first kMaxProblems, in file order
  std::size_t unlisted = 0;     // problems met after those
  // Keeps `problem`, or counts it once kMaxProblems are kept.
  void add(Error problem);
};

// Files --------------------------------------------------------------------------------------------------

// Where the settings live, or none when neither a config directory nor a home directory is known. Only
// an absolute, non-empty XDG_CONFIG_HOME or HOME counts.
std::optional<std::filesystem::path> path();

// The settings in `file`; the defaults when it does not exist.
Loaded load(const std::filesystem::path& file);

// Writes `settings` to `file` atomically, creating missing parent directories first.
util::Result<void, Error> save(const std::filesystem::path& file, const Settings& settings);

// The one line (without its line feed) that reports a load's problems: the first one, located in the file
// ("/home/a/.config/lumarel/settings:3: invalid value for music_volume: 'loud'"), and how many more there
// are (`unlisted` counts those not in `problems`). Empty when there are none.
std::string describe(const std::filesystem::path& file, std::span<const Error> problems,
                     std::size_t unlisted = 0);

// The pieces, exposed for tests ----------------------------------------------------------------------------

// Settings from a file's text (see `load`).
Loaded parse(std::string_view text);
// The file's text for `settings`: the comment line, then one line per setting in the order above.
std::string format(const Settings& settings);

}  // namespace settings
