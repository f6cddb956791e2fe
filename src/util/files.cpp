#include "util/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace util {
namespace {

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Set at every write: it is one system call, and nothing in the program wants the signal.
void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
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
  // The lock tells a later save that this file is still being written (see remove_stale_temporaries).
  bool open() {
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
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

// The length of the UTF-8 sequence that starts `text`, or 0 when it does not start with one (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF or a sequence cut short).
std::size_t utf8_sequence_length(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return 1;
  std::size_t extra = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  } else {
    return 0;
  }
  if (extra >= text.size()) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto d = static_cast<unsigned char>(text[k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

// The suffix mkostemp puts in place of "XXXXXX".
bool is_temporary_suffix(std::string_view suffix) {
  if (suffix.size() != 6) return false;
  for (char c : suffix) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!allowed) return false;
  }
  return true;
}

// Removes the temporary files named like ours for `file` ("<name>.tmp-XXXXXX") that no process is writing:
// their writer holds a lock on them until it renames them, so a file whose lock can be taken was left by a
// save that was killed. Only regular files are touched, never what a symbolic link points to. Failures
// leave the file for the next save.
void remove_stale_temporaries(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path().empty() ? "." : file.parent_path();
  const std::string prefix = file.filename().string() + ".tmp-";
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return;
  const int dir_fd = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !is_temporary_suffix(name.substr(prefix.size()))) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // The name must still be this file when it goes: a writer may have renamed it meanwhile.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == opened.st_ino &&
        named.st_dev == opened.st_dev) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(listing);
}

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

  ignore_file_size_signal();
  TempFile temp(file.string() + ".tmp-XXXXXX");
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
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(temp.fd()) != 0) return write_failure(errno);
  if (temp.close() != 0) return write_failure(errno);
  if (::rename(temp.name().c_str(), file.c_str()) != 0) return write_failure(errno);
  temp.commit();
  remove_stale_temporaries(file);

  // Make the rename itself durable; the new file is complete either way, so a failure here is not one.
  const int dir_fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

Result<void, ReplaceError> append_file(const std::filesystem::path& file, std::string_view text) {
  ignore_file_size_signal();
  // Non-blocking: a FIFO with no reader fails at once (ENXIO) rather than waiting for one.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return write_failure(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReplaceError{ReplaceError::Kind::Write, "not a regular file"});
  }
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return write_failure(error);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    return write_failure(error);
  }
  if (::close(fd) != 0) return write_failure(errno);
  return {};
}

Result<FileStart, ReadError> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes) {
  // Non-blocking: opening a FIFO with no writer would otherwise wait for one. O_NOCTTY: a terminal in the
  // file's place must not become the program's.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // ENOTDIR: a file where a directory on the way should be; either way there is no such file.
    const bool missing = error == ENOENT || error == ENOTDIR;
    return fail(ReadError{missing ? ReadError::Kind::Missing : ReadError::Kind::System, errno_text(error)});
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(ReadError{ReadError::Kind::System, errno_text(error)});
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReadError{ReadError::Kind::NotRegular,
                          S_ISDIR(st.st_mode) ? errno_text(EISDIR) : "not a regular file"});
  }
  FileStart start;
  char buffer[4096];
  for (;;) {
    // One byte past the bound tells whether there is more; what the file's size claims is not trusted.
    const std::size_t want = std::min(sizeof buffer, max_bytes + 1 - start.text.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(ReadError{ReadError::Kind::System, errno_text(error)});
    }
    if (n == 0) break;
    start.text.append(buffer, static_cast<std::size_t>(n));
    if (start.text.size() > max_bytes) {
      start.text.resize(max_bytes);
      start.whole = false;
      break;
    }
  }
  ::close(fd);
  return start;
}

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string printable(std::string_view text, std::size_t max_bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  const std::string_view shown = text.substr(0, max_bytes);
  std::size_t i = 0;
  while (i < shown.size()) {
    const auto c = static_cast<unsigned char>(shown[i]);
    const std::size_t length = utf8_sequence_length(shown.substr(i));
    if (c >= 0x20 && c != 0x7f && length > 0) {
      out.append(shown.substr(i, length));
      i += length;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    ++i;
  }
  if (text.size() > max_bytes) out += "...";
  return out;
}

}  // namespace util
