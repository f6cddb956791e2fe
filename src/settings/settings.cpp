#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "util/files.h"

namespace settings {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A decimal number ("0.5", "+1", ".25", "1e-1"), clamped to 0..1; none for anything else, NaN and the
// infinities included. Read as a double so that "1e99" is merely out of range, and clamped.
std::optional<float> parse_unit(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || end != text.data() + text.size() || ec != std::errc{} || !std::isfinite(value)) {
    return std::nullopt;
  }
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

std::optional<bool> parse_switch(std::string_view text) {
  const std::string word = lower(text);
  for (const char* on : {"on", "true", "yes", "1"}) {
    if (word == on) return true;
  }
  for (const char* off : {"off", "false", "no", "0"}) {
    if (word == off) return false;
  }
  return std::nullopt;
}

// A number with at most three decimals and no trailing zeros ("0.25", "1", "0.3"), the same in every
// locale.
std::string format_unit(float value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::clamp(value, 0.0f, 1.0f), std::chars_format::fixed, 3);
  std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// The offending text as it is quoted in a message: non-printable bytes escaped and a long text cut short,
// so that a damaged file never garbles the terminal or floods it.
std::string quotable(std::string_view text) {
  return util::printable(text, 60);
}

Error line_error(Error::Kind kind, std::size_t line, std::string name, std::string_view text) {
  return Error{.kind = kind, .line = line, .name = std::move(name), .text = quotable(text), .reason = {}};
}

// The text of a problem without its line number.
std::string what(const Error& e) {
  switch (e.kind) {
    case Error::Kind::Read:
      return "Cannot read the settings file '" + e.text + "': " + e.reason;
    case Error::Kind::Syntax:
      return "expected 'name = value': '" + e.text + "'";
    case Error::Kind::UnknownSetting:
      return "unknown setting '" + e.text + "'";
    case Error::Kind::BadValue:
      return "invalid value for " + e.name + ": '" + e.text + "'";
    case Error::Kind::CreateDirectory:
      return "Cannot create the settings directory: " + e.reason;
    case Error::Kind::Write:
      return "Cannot save the settings: " + e.reason;
  }
  return e.reason;
}

}  // namespace

void Loaded::add(Error problem) {
  if (problems.size() < kMaxProblems) {
    problems.push_back(std::move(problem));
  } else {
    ++unlisted;
  }
}

std::string Error::message() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + what(*this) : what(*this);
}

std::optional<std::filesystem::path> path() {
  std::optional<std::filesystem::path> base = util::directory_from_environment("XDG_CONFIG_HOME");
  if (!base) {
    if (auto home = util::directory_from_environment("HOME")) base = *home / ".config";
  }
  if (!base) return std::nullopt;
  return *base / "lumarel" / "settings";
}

Loaded parse(std::string_view text) {
  Loaded loaded;
  Settings& s = loaded.settings;
  // A byte-order mark, as some editors write it, is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;

    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
      loaded.add(line_error(Error::Kind::Syntax, number, {}, line));
      continue;
    }
    const std::string name = lower(trim(line.substr(0, eq)));
    const std::string_view value = trim(line.substr(eq + 1));

    float* unit = name == "music_volume"     ? &s.music_volume
                  : name == "effects_volume" ? &s.effects_volume
                  : name == "screen_shake"   ? &s.screen_shake
                                             : nullptr;
    if (unit != nullptr) {
      if (auto v = parse_unit(value)) {
        *unit = *v;
      } else {
        loaded.add(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else if (name == "fullscreen") {
      if (auto v = parse_switch(value)) {
        s.fullscreen = *v;
      } else {
        loaded.add(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else {
      loaded.add(line_error(Error::Kind::UnknownSetting, number, {}, trim(line.substr(0, eq))));
    }
  }
  return loaded;
}

std::string format(const Settings& s) {
  std::string text =
      "# Lumarel settings. Volumes and screen shake go from 0 to 1; fullscreen is on or off.\n";
  text += "music_volume = " + format_unit(s.music_volume) + "\n";
  text += "effects_volume = " + format_unit(s.effects_volume) + "\n";
  text += "screen_shake = " + format_unit(s.screen_shake) + "\n";
  text += std::string("fullscreen = ") + (s.fullscreen ? "on" : "off") + "\n";
  return text;
}

Loaded load(const std::filesystem::path& file) {
  auto start = util::read_regular_file(file, kMaxFileBytes);
  if (start && start->whole) return parse(start->text);
  Loaded loaded;
  // A missing file (or a missing directory on its way) is a first start, not a problem.
  if (!start && start.error().kind == util::ReadError::Kind::Missing) return loaded;
  const std::string reason =
      start ? "it is larger than " + std::to_string(kMaxFileBytes) + " bytes" : start.error().reason;
  loaded.add(Error{.kind = Error::Kind::Read,
                   .line = 0,
                   .name = {},
                   .text = util::printable(file.string()),
                   .reason = reason});
  return loaded;
}

util::Result<void, Error> save(const std::filesystem::path& file, const Settings& settings) {
  auto replaced = util::replace_file(file, format(settings));
  if (replaced) return {};
  const Error::Kind kind = replaced.error().kind == util::ReplaceError::Kind::CreateDirectory
                               ? Error::Kind::CreateDirectory
                               : Error::Kind::Write;
  return util::fail(
      Error{.kind = kind, .line = 0, .name = {}, .text = {}, .reason = replaced.error().reason});
}

std::string describe(const std::filesystem::path& file, std::span<const Error> problems,
                     std::size_t unlisted) {
  if (problems.empty()) return {};
  const Error& first = problems.front();
  std::string text =
      first.line > 0 ? util::printable(file.string()) + ":" + std::to_string(first.line) + ": " + what(first)
                     : what(first);
  if (problems.size() > 1 || unlisted > 0) {
    const std::size_t more = problems.size() - 1 + unlisted;
    text += " (and " + std::to_string(more) + (more == 1 ? " more problem" : " more problems") + ")";
  }
  return text + "; using the defaults for what could not be read";
}

}  // namespace settings
