/*
 * Reads whole files and replaces them through a temporary neighbour, using POSIX calls directly so
 * that each step can report its errno. In a replacement the order carries the guarantee: write,
 * flush, close, rename, then flush the directory. TempFile cleans up on every early return until
 * commit is called.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace util {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

Failure<ReplaceError> write_failure(int error) {
  return fail(ReplaceError{ReplaceError::Kind::Write, errno_text(error)});
}

// Closes the descriptor and removes the temporary file unless the rename went through.
class TempFile {
 public:
  explicit TempFile(std::string name) : name_(std::move(name)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(name_.c_str());
  }
  bool open() {
    // mkostemp overwrites the X's in name_ with the name it chose, so name() refers to the real
    // file only after this call.
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    return fd_ >= 0;
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close fails, so that the destructor cannot close a descriptor number that
    // may since have been reused.
    fd_ = -1;
    return result;
  }
  void commit() { committed_ = true; }

 private:
  std::string name_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace

std::optional<std::filesystem::path> directory_from_environment(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path dir(value);
  if (!dir.is_absolute()) return std::nullopt;
  return dir;
}

Result<void, ReplaceError> replace_file(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(ReplaceError{ReplaceError::Kind::CreateDirectory, ec.message()});
  }

  // Placed beside the target because rename cannot cross file systems.
  TempFile temp(file.string() + ".tmp-XXXXXX");
  // The errno argument is read before temp's destructor runs its own system calls, which could
  // change it.
  if (!temp.open()) return write_failure(errno);
  // mkstemp makes the file private; what the program keeps for the user is ordinary user data.
  ::fchmod(temp.fd(), 0644);

  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(temp.fd(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return write_failure(errno);
    }
    data += n;
    // A write may take only part: of 10000 bytes it might accept 4096, and the loop goes on with
    // the remaining 5904.
    left -= static_cast<std::size_t>(n);
  }
  // Without this flush before the rename, a crash could leave the new name on a file whose data
  // never reached the disk.
  if (::fsync(temp.fd()) != 0) return write_failure(errno);
  if (temp.close() != 0) return write_failure(errno);
  if (::rename(temp.name().c_str(), file.c_str()) != 0) return write_failure(errno);
  // The temporary name is gone after the rename, so the destructor has nothing left to unlink.
  temp.commit();

  // Make the rename itself durable; the new file is complete either way, so a failure here is not one.
  const int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

Result<std::string, std::string> read_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return fail(errno_text(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace util
