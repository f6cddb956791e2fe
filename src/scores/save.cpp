// Saving the score file: an atomic replacement (util::replace_file), so a crash or a full disk leaves either
// the old table or the new one, never a truncated file; the lines that are not rows kept aside in
// scores.bad; and the lock that keeps two games' saves apart.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "scores/table.h"
#include "util/files.h"

namespace scores {

std::string SaveError::message() const {
  switch (kind) {
    case Kind::CreateDirectory:
      return "Cannot create the score directory: " + reason;
    case Kind::Write:
      return "Cannot save the scores: " + reason;
    case Kind::KeepAside:
      return "Cannot keep the unreadable rows of the score file aside: " + reason;
  }
  return reason;
}

util::Result<SaveLock, SaveError> SaveLock::take(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return util::fail(SaveError{SaveError::Kind::CreateDirectory, ec.message()});
  const auto failure = [](int error, const std::string& what) {
    return util::fail(
        SaveError{SaveError::Kind::Write, what + std::error_code(error, std::generic_category()).message()});
  };
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure(errno, "");
  // Another game holds the lock only for one read and one small write; a second is plenty, and the game
  // thread must not wait on a stuck process for longer.
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return SaveLock(fd);
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (attempt == 100) {
      errno = EWOULDBLOCK;
      break;
    }
    ::usleep(10000);
  }
  const int error = errno;
  ::close(fd);
  return failure(error, "the score file is locked by another game: ");
}

SaveLock::~SaveLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

util::Result<void, SaveError> save(const std::filesystem::path& file, std::string_view text) {
  auto replaced = util::replace_file(file, text);
  if (replaced) return {};
  const util::ReplaceError& error = replaced.error();
  const SaveError::Kind kind = error.kind == util::ReplaceError::Kind::CreateDirectory
                                   ? SaveError::Kind::CreateDirectory
                                   : SaveError::Kind::Write;
  return util::fail(SaveError{kind, error.reason});
}

std::filesystem::path rejected_rows_path(const std::filesystem::path& file) {
  std::filesystem::path bad = file;
  bad += ".bad";
  return bad;
}

util::Result<void, SaveError> keep_aside(const std::filesystem::path& file,
                                         std::span<const std::string> lines) {
  if (lines.empty()) return {};
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  if (auto appended = util::append_file(rejected_rows_path(file), text); !appended) {
    return util::fail(SaveError{SaveError::Kind::KeepAside, appended.error().reason});
  }
  return {};
}

}  // namespace scores
