// Watching files for changes on disk, for live reload: the kernel tells (inotify), nothing polls the files.
//
//   auto watch = util::FileWatch::open({"songs/verse.track", "songs/sounds.track"});
//   ... once per frame:  if (!watch->changed().empty()) reload();
//
// The watch is on the directories that hold the files, since editors save by writing a new file and
// renaming it over the old one (a watch on the old file would see it deleted and nothing after). A file
// counts as changed when it is written and closed, moved or renamed into place, or deleted.
//
// Threads: one thread at a time; `changed` never blocks, `wait` blocks up to its timeout.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "util/result.h"

namespace util {

class FileWatch {
 public:
  // Watches `files` (absolute or relative to the working directory). Fails with the system's reason when
  // the kernel refuses a watch ("No such file or directory" for a directory that does not exist).
  static Result<FileWatch, std::string> open(const std::vector<std::filesystem::path>& files);

  FileWatch(FileWatch&& other) noexcept;
  FileWatch& operator=(FileWatch&& other) noexcept;
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;
  ~FileWatch();

  // The watched files that changed since the last call, each once, in name order; empty when none did.
  // Does not wait.
  std::vector<std::filesystem::path> changed();
  // Waits until a watched file changes or `timeout` passes; true when one changed (then `changed` tells
  // which).
  bool wait(std::chrono::milliseconds timeout);

 private:
  FileWatch() = default;
  void drain();

  int fd_ = -1;
  std::map<int, std::filesystem::path> directories_;  // watch descriptor -> directory
  std::set<std::filesystem::path> files_;             // absolute, normalised
  std::set<std::filesystem::path> pending_;
};

}  // namespace util
