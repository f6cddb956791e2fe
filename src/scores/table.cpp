#include "scores/table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>

#include "util/files.h"

namespace scores {
namespace {

// The fourth field of an assisted run's row.
constexpr std::string_view kAssistMark = "\tassist";

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Digits with an optional leading "+", fitting in 32 bits.
std::optional<std::uint32_t> parse_score(std::string_view field) {
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty() ||
      !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// What the score file holds, as far as it may be read.
struct FileRows {
  std::vector<Entry> rows;                // the best rows
  std::vector<std::string> rejected;      // lines that are not rows, as they are in the file
  std::optional<std::string> unreadable;  // why the file exists but cannot be read whole
};

// The score file read as the game reads it: a regular file only, opened non-blocking, at most
// kMaxFileBytes (a FIFO in its place must not keep the game from starting, nor /dev/zero fill its memory).
// A longer file keeps its complete lines within the bound for the table, and is marked unreadable so that
// no save replaces it and loses its tail.
FileRows read_file_rows(const std::filesystem::path& file) {
  FileRows read;
  auto start = util::read_regular_file(file, kMaxFileBytes);
  if (!start) {
    if (start.error().kind != util::ReadError::Kind::Missing) read.unreadable = start.error().reason;
    return read;
  }
  std::string& text = start->text;
  if (!start->whole) {
    const std::size_t last_line_end = text.rfind('\n');
    text.resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
    read.unreadable = "it is larger than " + std::to_string(kMaxFileBytes) + " bytes";
  }
  std::vector<std::string_view> rejected;
  read.rows = parse(text, &rejected);
  read.rejected.assign(rejected.begin(), rejected.end());
  return read;
}

std::string rows_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " unreadable row" : " unreadable rows");
}

// `rows` with the rows of `mine` that it lacks (counting repeats), highest first, older first among equals.
std::vector<Entry> merge(std::vector<Entry> rows, const std::vector<Entry>& mine) {
  std::vector<Entry> unmatched = rows;
  for (const Entry& row : mine) {
    const auto same = std::find(unmatched.begin(), unmatched.end(), row);
    if (same != unmatched.end()) {
      unmatched.erase(same);
    } else {
      rows.push_back(row);
    }
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Entry& a, const Entry& b) { return a.score > b.score; });
  return rows;
}

}  // namespace

std::optional<std::filesystem::path> path() {
  std::optional<std::filesystem::path> base = util::directory_from_environment("XDG_DATA_HOME");
  if (!base) {
    if (auto home = util::directory_from_environment("HOME")) base = *home / ".local" / "share";
  }
  if (!base) return std::nullopt;
  return *base / "lumarel" / "scores";
}

std::vector<Entry> parse(std::string_view text, std::vector<std::string_view>* rejected) {
  std::vector<Entry> rows;
  const auto reject = [&](std::string_view line) {
    if (rejected != nullptr && !trim(line).empty()) rejected->push_back(line);
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One damaged row costs that row only, never the table.
    if (!util::valid_utf8(line)) {
      reject(line);
      continue;
    }

    const std::size_t tab1 = line.find('\t');
    const auto score =
        tab1 == std::string_view::npos ? std::nullopt : parse_score(trim(line.substr(0, tab1)));
    if (!score) {  // no number, or no name field after it
      reject(line);
      continue;
    }
    std::string_view rest = line.substr(tab1 + 1);
    const std::size_t tab2 = rest.find('\t');
    const std::string_view name = rest.substr(0, tab2);
    const std::string_view style =
        tab2 == std::string_view::npos ? std::string_view{} : rest.substr(tab2 + 1);
    std::string_view kept_style = trim(style);
    // An assisted run carries a fourth field; older games read it as part of the style and lose nothing.
    const bool assisted = kept_style.ends_with(kAssistMark);
    if (assisted) kept_style = trim(kept_style.substr(0, kept_style.size() - kAssistMark.size()));
    rows.push_back(Entry{std::string(trim(name)), std::string(kept_style), *score, assisted});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Entry& a, const Entry& b) { return a.score > b.score; });
  if (rows.size() > kMaxRows) rows.resize(kMaxRows);
  return rows;
}

std::string format(std::span<const Entry> rows) {
  std::string text;
  for (const Entry& row : rows) {
    text += std::to_string(row.score);
    text += '\t';
    text += row.name;
    text += '\t';
    text += row.style;
    if (row.assisted) text += kAssistMark;
    text += '\n';
  }
  return text;
}

std::string clean_name(std::string_view name) {
  std::string kept;
  for (char c : name) {
    const bool allowed =
        c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!allowed) continue;
    kept += c;
    if (kept.size() == kMaxNameLength) break;
  }
  const std::string_view trimmed = trim(kept);
  return trimmed.empty() ? std::string("ANON") : std::string(trimmed);
}

Table Table::load() {
  return load_from(path());
}

Table Table::load_from(std::optional<std::filesystem::path> file) {
  Table table;
  table.file_ = std::move(file);
  if (!table.file_) return table;
  FileRows read = read_file_rows(*table.file_);
  table.entries_ = std::move(read.rows);
  if (read.unreadable) {
    table.keep_unsaved(*read.unreadable);
  } else if (!read.rejected.empty()) {
    std::fprintf(stderr, "Skipped %s of the score file\n", rows_text(read.rejected.size()).c_str());
  }
  return table;
}

void Table::keep_unsaved(const std::string& reason) {
  if (kept_unsaved_) return;
  kept_unsaved_ = true;
  std::fprintf(stderr, "Cannot read the score file '%s': %s; new scores are not saved\n",
               util::printable(file_->string()).c_str(), reason.c_str());
}

bool Table::qualifies(std::uint32_t score) const {
  return score > 0 && (entries_.size() < kMaxRows || score > entries_.back().score);
}

std::size_t Table::insert(std::string_view name, std::uint32_t score, std::string_view style, bool assisted) {
  // Another running game may have saved since this one loaded: under the lock, its rows are read back and
  // merged with ours before the new row goes in, so neither game's row is lost.
  // A file that cannot be read whole is never replaced: what it holds would be lost.
  std::optional<SaveLock> lock;
  FileRows on_disk;
  if (file_ && !kept_unsaved_) {
    auto locked = SaveLock::take(*file_);
    if (!locked) {
      std::fprintf(stderr, "%s\n", locked.error().message().c_str());
    } else {
      on_disk = read_file_rows(*file_);
      if (on_disk.unreadable) {
        keep_unsaved(*on_disk.unreadable);
      } else {
        lock.emplace(std::move(*locked));
        entries_ = merge(std::move(on_disk.rows), entries_);
      }
    }
  }
  const auto at =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.score < score; });
  const auto row = static_cast<std::size_t>(at - entries_.begin());
  entries_.insert(at, Entry{clean_name(name), std::string(style), score, assisted});
  if (entries_.size() > kMaxRows) entries_.resize(kMaxRows);
  if (lock) {
    // The lines that are not rows go aside first: a save that cannot keep them does not replace the file.
    auto kept = keep_aside(*file_, on_disk.rejected);
    if (kept && !on_disk.rejected.empty()) {
      std::fprintf(stderr, "Moved %s of the score file to '%s'\n", rows_text(on_disk.rejected.size()).c_str(),
                   util::printable(rejected_rows_path(*file_).string()).c_str());
    }
    auto saved = kept ? save(*file_, format(entries_)) : std::move(kept);
    if (!saved) std::fprintf(stderr, "%s\n", saved.error().message().c_str());
  }
  return row;
}

}  // namespace scores
