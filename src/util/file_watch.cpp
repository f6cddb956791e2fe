/*
 * Turns inotify events on directories into a set of changed files. `open` records which directory
 * each watch descriptor stands for and which absolute paths matter; `drain` rebuilds a path from
 * each event and keeps it in `pending_` when it is one of those. `changed` and `wait` both drain
 * first, but only `changed` empties `pending_`, so what ended a wait is still there to be fetched.
 */
#include "util/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace util {

Result<FileWatch, std::string> FileWatch::open(const std::vector<std::filesystem::path>& files) {
  FileWatch watch;
  watch.fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch.fd_ < 0) return fail(std::string(std::strerror(errno)));
  std::map<std::filesystem::path, int> by_directory;
  for (const auto& file : files) {
    // Events are matched by exact path: from /g, "songs/../a.track" is stored as "/g/a.track", the
    // form `drain` builds from directory and name.
    const std::filesystem::path absolute = std::filesystem::absolute(file).lexically_normal();
    watch.files_.insert(absolute);
    const std::filesystem::path directory = absolute.parent_path();
    if (by_directory.contains(directory)) continue;
    const int wd = inotify_add_watch(watch.fd_, directory.c_str(),
                                     IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
    // Returning here destroys `watch`, which closes the descriptor and drops the watches already
    // added.
    if (wd < 0) return fail(directory.string() + ": " + std::strerror(errno));
    by_directory[directory] = wd;
    watch.directories_[wd] = directory;
  }
  return watch;
}

FileWatch::FileWatch(FileWatch&& other) noexcept
    : fd_(other.fd_),
      directories_(std::move(other.directories_)),
      files_(std::move(other.files_)),
      pending_(std::move(other.pending_)) {
  // With -1 the moved-from object closes nothing, and its `changed` and `wait` return at once.
  other.fd_ = -1;
}

FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    directories_ = std::move(other.directories_);
    files_ = std::move(other.files_);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

void FileWatch::drain() {
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n <= 0) return;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Records vary in length with the name, and stepping on before the checks lets `continue`
      // reach the next one.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const auto directory = directories_.find(event->wd);
      if (directory == directories_.end() || event->len == 0) continue;
      // A file created empty is written next: its close tells the change, not its creation.
      if (event->mask & IN_CREATE) continue;
      const std::filesystem::path file = directory->second / event->name;
      if (files_.contains(file)) pending_.insert(file);
    }
  }
}

std::vector<std::filesystem::path> FileWatch::changed() {
  if (fd_ < 0) return {};
  drain();
  std::vector<std::filesystem::path> out(pending_.begin(), pending_.end());
  pending_.clear();
  return out;
}

bool FileWatch::wait(std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  // Fixed once, so events for unwatched neighbours cannot prolong the wait: with 100 ms, one at 30
  // ms leaves about 70 for the next poll.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    drain();
    if (!pending_.empty()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{fd_, POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

}  // namespace util
