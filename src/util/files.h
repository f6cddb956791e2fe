// Files the program keeps for the user: where they live and how they are replaced.
//
//   if (auto dir = util::directory_from_environment("XDG_CONFIG_HOME")) ...
//   if (auto r = util::replace_file(file, text); !r) report(r.error());
//
// `replace_file` writes a temporary file beside the old one, flushes it to disk and renames it over the old
// one. rename() within one directory is atomic, so a reader (or the next start after a crash or a full disk)
// sees either the old contents or the new, never a truncated file.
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
// untouched and no temporary file is left behind. The new file gets mode 0644 (ordinary user data).
Result<void, ReplaceError> replace_file(const std::filesystem::path& file, std::string_view text);

// The whole file as bytes, or the system's error text ("No such file or directory").
Result<std::string, std::string> read_file(const std::filesystem::path& file);

}  // namespace util
