// Reading documents from the file system, for tools. The game parses only from memory.
#pragma once

#include <filesystem>
#include <string>

#include "music/document/error.h"
#include "music/track/error.h"
#include "util/result.h"

namespace music::track {

// The bytes of a document file, or the reason it cannot be read ("No such file or directory", "Is a
// directory", "not a regular file", "larger than the 8 MiB a document may hold"). Only regular files up to
// kMaxDocumentBytes are read; nothing blocks on a FIFO or runs on forever on a device.
util::Result<std::string, std::string> read_document_file(const std::filesystem::path& path);

// The text of a document file. "std:" paths and URLs are not supported (ImportRead and
// ImportDownload); a read failure is ImportRead with the system's message.
util::Result<std::string, ParseError> read_source_text(const std::filesystem::path& path);
// The same, with the error boxed as document ParseError::Other.
util::Result<std::string, document::ParseError> read_source(const std::filesystem::path& path);

bool is_std_path(std::string_view path);
// There is no built-in instrument library: always nullopt.
inline std::optional<std::string> std_import(std::string_view) {
  return std::nullopt;
}

}  // namespace music::track
