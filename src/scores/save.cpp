// Atomic replacement of the score file.
//
// The new table is written to a temporary file beside the old one, flushed to disk, then renamed over it.
// rename() within one directory is atomic, so a reader (or the next start after a crash or a full disk)
// sees either the old table or the new one, never a truncated file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "scores/table.h"

namespace scores {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

util::Failure<SaveError> write_failure(int error) {
  return util::fail(SaveError{SaveError::Kind::Write, errno_text(error)});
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
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    return fd_ >= 0;
  }
  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  int close() {
    const int result = ::close(fd_);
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

std::string SaveError::message() const {
  switch (kind) {
    case Kind::CreateDirectory:
      return "Cannot create the score directory: " + reason;
    case Kind::Write:
      return "Cannot save the scores: " + reason;
  }
  return reason;
}

util::Result<void, SaveError> save(const std::filesystem::path& file, std::string_view text) {
  const std::filesystem::path dir = file.parent_path();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return util::fail(SaveError{SaveError::Kind::CreateDirectory, ec.message()});
  }

  TempFile temp(file.string() + ".tmp-XXXXXX");
  if (!temp.open()) return write_failure(errno);
  // mkstemp makes the file private; a score table is ordinary user data.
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
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd()) != 0) return write_failure(errno);
  if (temp.close() != 0) return write_failure(errno);
  if (::rename(temp.name().c_str(), file.c_str()) != 0) return write_failure(errno);
  temp.commit();

  // Make the rename itself durable; the new table is complete either way, so a failure here is not one.
  const int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace scores
