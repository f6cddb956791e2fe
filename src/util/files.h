// Files the program keeps for the user: where they live and how they are replaced.
//
//   if (auto dir = util::directory_from_environment("XDG_CONFIG_HOME")) ...
//   if (auto r = util::read_regular_file(file, 64 * 1024); !r) report(r.error()); else use(r->text);
//   if (auto r = util::replace_file(file, text); !r) report(r.error());
//
// `read_regular_file` is how the program reads a file a person can put anything in place of: only a
// regular file is read (a FIFO, a device or a directory would block the start or never end), and only up
// to a bound.
// `replace_file` writes a temporary file beside the old one, flushes it to disk and renames it over the old
// one. rename() within one directory is atomic, so a reader (or the next start after a crash or a full disk)
// sees either the old contents or the new, never a truncated file. A process killed while saving leaves
// its temporary file ("scores.tmp-Ab12Cd"); the next save that succeeds removes it.
//
// Writing ignores SIGXFSZ from the first write on: a file size limit (ulimit -f) then fails the write like
// a full disk instead of killing the program in the middle of it.
//
// Blocking file I/O: call from the main thread, never from the audio callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace util {

// The directory named by an environment variable, or none when the variable is unset, empty or relative
// (a relative one would put files wherever the program was started from).
std::optional<std::filesystem::path> directory_from_environment(const char* variable);

// Why a replacement failed, with the system's error text ("Not a directory", "No space left on device").
struct ReplaceError {
  enum class Kind : std::uint8_t {
    CreateDirectory,  // a missing parent directory could not be made
    Write,            // the temporary file could not be written, flushed or renamed
  };
  Kind kind;
  std::string reason;
};

// Replaces `file` whole with `text`, creating missing parent directories first. On failure the old file is
// untouched and no temporary file is left behind. The new file gets mode 0644 (ordinary user data). Once
// the new file is in place, the temporary files of earlier saves of `file` whose writer is gone (killed
// in the middle of a save) are removed; a save under way in another process keeps its own.
Result<void, ReplaceError> replace_file(const std::filesystem::path& file, std::string_view text);

// Appends `text` to `file`, creating it (mode 0644) when missing, and flushes it to disk. Only a regular
// file is written: anything else in its place is an error, found without waiting on it.
Result<void, ReplaceError> append_file(const std::filesystem::path& file, std::string_view text);

// Why a file could not be read, with the text to show ("No such file or directory", "not a regular file").
struct ReadError {
  enum class Kind : std::uint8_t {
    Missing,     // nothing by that name (a first start)
    NotRegular,  // a FIFO, a device, a directory or a socket in the file's place
    System,      // open or read failed: no permission, a loop of symbolic links, an I/O error
  };
  Kind kind;
  std::string reason;
};

// The first bytes of a regular file, at most the bound given to `read_regular_file`.
struct FileStart {
  std::string text;
  bool whole = true;  // false: the file holds more than the bound, and `text` is its first bytes only
};

// Reads `file` (following symbolic links) when it is a regular file, at most `max_bytes` of it. It is
// opened non-blocking and checked before the first read, so that nothing put in its place makes the
// caller wait; the memory taken is bounded by `max_bytes` whatever the file claims.
Result<FileStart, ReadError> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

// Whether `text` is UTF-8 throughout (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text);

// `text` (a file's name or a piece of its content) as it may be shown in a one-line message: valid UTF-8
// is kept; control characters, DEL and bytes that are not UTF-8 become "\xNN"; more than `max_bytes` of
// the text are cut short with "...". A damaged or hostile file then never garbles the terminal.
std::string printable(std::string_view text, std::size_t max_bytes = 200);

}  // namespace util
