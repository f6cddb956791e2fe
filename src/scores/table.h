// The high-score table: the eight best runs, and the only file the game writes.
//
// File: `path()`, i.e. $XDG_DATA_HOME/lumarel/scores, else $HOME/.local/share/lumarel/scores. UTF-8 text, one
// row per line in table order: score (decimal), TAB, name, TAB, style, line feed; a run played with ASSIST
// has one more field before the line feed: TAB, "assist".
//
//   scores::Table table = scores::Table::load();         // once, when the game starts
//   if (table.qualifies(score)) row = table.insert(name, score, "RUSHER");   // saves at once
//
// Loading never fails: a missing file is an empty table. Only a regular file is read, non-blocking, and only
// its first kMaxFileBytes. Lines that are not rows (not UTF-8, or malformed) are skipped and counted in one
// line on standard error. A file that exists but cannot be read whole (no permission, a FIFO or a directory
// in its place, larger than the bound) is never replaced: the game says so once, on standard error, and
// keeps new rows in memory only. Saving takes an advisory lock on the directory, reads the file again and
// merges its rows with the table (so two running games keep both their rows), appends the lines that are
// not rows to "scores.bad" beside it (so a damaged row is kept aside, not lost), then replaces the file
// atomically (a temporary file in the same directory, then a rename): a crash, a full disk or a file size
// limit leaves the previous table intact, and temporary files left by killed saves are removed by the
// next save that succeeds. A failure prints one line to standard error and the table stays in memory.
//
// Main thread only: plain data plus blocking file I/O in `load` and `insert`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"

namespace scores {

// One row: what the player typed, the run style named at the end of the run, and the points.
struct Entry {
  std::string name;
  std::string style;
  std::uint32_t score = 0;
  bool assisted = false;  // played with ASSIST on
  friend bool operator==(const Entry&, const Entry&) = default;
};

inline constexpr std::size_t kMaxRows = 8;
inline constexpr std::size_t kMaxNameLength = 10;
// Bytes of the score file that are read. Eight rows take a few hundred bytes; a file of this size already
// holds thousands of rows, so a larger one (damaged, or not ours) costs its tail, not the game's start.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Where the table lives, or none when neither a data directory nor a home directory is known. Only an
// absolute, non-empty XDG_DATA_HOME or HOME counts: a relative one would put the file wherever the game was
// started from.
std::optional<std::filesystem::path> path();

class Table {
 public:
  static constexpr std::size_t kMaxRows = scores::kMaxRows;

  // An empty table that is never saved.
  Table() = default;

  // The table from `path()`; empty when there is no path or no readable file. Remembers the path for saving.
  static Table load();
  // The table from `file` (none: empty, never saved). Remembers `file` for saving.
  static Table load_from(std::optional<std::filesystem::path> file);

  // Inserts a row below every row with a score >= `score`, drops rows beyond the eighth, saves the file and
  // returns the new row's index (0 is the top). The name keeps only spaces, digits and ASCII letters, at
  // most the first 10 of them, trimmed; nothing left gives "ANON". Call it only for a score that
  // `qualifies`, else the returned index lies past the table.
  std::size_t insert(std::string_view name, std::uint32_t score, std::string_view style,
                     bool assisted = false);

  // Whether a run's score earns a row: above 0, and the table has room or the score beats the last row.
  bool qualifies(std::uint32_t score) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t row) const { return entries_[row]; }
  // The file this table is saved to, or none.
  const std::optional<std::filesystem::path>& file() const { return file_; }
  // Whether the file is left alone because it could not be read whole (see the top of this header).
  bool kept_unsaved() const { return kept_unsaved_; }

 private:
  // Stops saving for the rest of the session and says why, once.
  void keep_unsaved(const std::string& reason);

  std::vector<Entry> entries_;  // highest score first; older rows first among equal scores; <= kMaxRows
  std::optional<std::filesystem::path> file_;
  bool kept_unsaved_ = false;
};

// The pieces, exposed for tests and tools ------------------------------------------------------------------

// Rows of a score file's text: sorted highest first (stable), at most 8. Lines that are not rows (not UTF-8,
// or malformed) are skipped and, when `rejected` is given, added to it as they are in the text (without
// their line end); blank lines are neither.
std::vector<Entry> parse(std::string_view text, std::vector<std::string_view>* rejected = nullptr);
// The file text for `rows`, in their order.
std::string format(std::span<const Entry> rows);
// The name as it is stored (see `Table::insert`).
std::string clean_name(std::string_view name);

// Where the lines of `file` that are not rows are kept: "scores.bad" beside "scores".
std::filesystem::path rejected_rows_path(const std::filesystem::path& file);

// Why a save failed; `message()` is the line printed to standard error (without its line feed).
struct SaveError {
  enum class Kind : std::uint8_t {
    CreateDirectory,  // "Cannot create the score directory: {reason}"
    Write,            // "Cannot save the scores: {reason}"
    KeepAside,        // "Cannot keep the unreadable rows of the score file aside: {reason}"
  };
  Kind kind;
  std::string reason;  // the system's error text
  std::string message() const;
};

// Writes `text` to `file` atomically, creating missing parent directories first. A file size limit or a
// full disk is an error (SIGXFSZ is ignored from then on) and leaves no temporary file.
util::Result<void, SaveError> save(const std::filesystem::path& file, std::string_view text);

// Appends `lines` (each with a line feed) to `rejected_rows_path(file)`, flushed to disk, before the file
// that holds them is replaced.
util::Result<void, SaveError> keep_aside(const std::filesystem::path& file,
                                         std::span<const std::string> lines);

// An advisory lock (flock) on the score file's directory, held while one game reads, merges and replaces
// the file, so two running games save one after the other. The directory is created first when missing.
// Waits up to a second for another game's save; the lock ends with the object.
class SaveLock {
 public:
  static util::Result<SaveLock, SaveError> take(const std::filesystem::path& file);
  SaveLock(SaveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SaveLock& operator=(SaveLock&&) = delete;
  ~SaveLock();

 private:
  explicit SaveLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace scores
