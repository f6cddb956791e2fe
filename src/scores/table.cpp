#include "scores/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <cerrno>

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

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The first kMaxFileBytes of a regular file; none when it cannot be opened or is not a regular file (a FIFO
// in its place must not keep the game from starting). A longer file keeps its complete lines within the
// bound: the best rows of any file the game wrote are far inside it.
std::optional<std::string> read_text(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string text(kMaxFileBytes, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(filled);
  if (filled == kMaxFileBytes && static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
    text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  return text;
}

// Rows of `file`; reports skipped unreadable rows with one line on standard error.
std::vector<Entry> read_rows(const std::filesystem::path& file) {
  auto text = read_text(file);
  if (!text) return {};
  std::size_t unreadable = 0;
  auto rows = parse(*text, &unreadable);
  if (unreadable > 0) {
    std::fprintf(stderr, "Skipped %zu unreadable row%s of the score file\n", unreadable,
                 unreadable == 1 ? "" : "s");
  }
  return rows;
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

std::vector<Entry> parse(std::string_view text, std::size_t* unreadable) {
  std::vector<Entry> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // One damaged row costs that row only, never the table.
    if (!valid_utf8(line)) {
      if (unreadable) ++*unreadable;
      continue;
    }

    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) continue;  // a name field is required
    const auto score = parse_score(trim(line.substr(0, tab1)));
    if (!score) continue;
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
  if (table.file_) table.entries_ = read_rows(*table.file_);
  return table;
}

bool Table::qualifies(std::uint32_t score) const {
  return score > 0 && (entries_.size() < kMaxRows || score > entries_.back().score);
}

std::size_t Table::insert(std::string_view name, std::uint32_t score, std::string_view style, bool assisted) {
  // Another running game may have saved since this one loaded: under the lock, its rows are read back and
  // merged with ours before the new row goes in, so neither game's row is lost.
  std::optional<SaveLock> lock;
  if (file_) {
    auto locked = SaveLock::take(*file_);
    if (!locked) {
      std::fprintf(stderr, "%s\n", locked.error().message().c_str());
    } else {
      lock.emplace(std::move(*locked));
      entries_ = merge(read_rows(*file_), entries_);
    }
  }
  const auto at =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.score < score; });
  const auto row = static_cast<std::size_t>(at - entries_.begin());
  entries_.insert(at, Entry{clean_name(name), std::string(style), score, assisted});
  if (entries_.size() > kMaxRows) entries_.resize(kMaxRows);
  if (lock) {
    if (auto saved = save(*file_, format(entries_)); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().message().c_str());
    }
  }
  return row;
}

}  // namespace scores
