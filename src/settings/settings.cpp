/*
 * Turns text made of name = value lines into a Settings value plus a list of problems, and turns
 * settings back into such text. Reading goes from load to parse, which splits the text into lines
 * and passes most values to small parsers that return an empty optional on bad input. A field is
 * assigned only on success, so a bad value leaves it alone. Saving goes from save to format, which
 * writes lines parse can read back. Problems travel as plain data, and what words them for both
 * message and describe. Nothing here keeps state between calls.
 */
#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "util/files.h"

namespace settings {
namespace {

// The line feed is absent because parse has already split on it. The carriage return is present so
// that files with CRLF line ends read the same as others.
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
    // Only ASCII letters change, whatever the locale, so the bytes of a multi-byte UTF-8 character
    // pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A decimal number ("0.5", "+1", ".25", "1e-1"), clamped to 0..1; none for anything else, NaN and the
// infinities included. Read as a double so that "1e99" is merely out of range, and clamped.
std::optional<float> parse_unit(std::string_view text) {
  // from_chars accepts a leading minus but not a plus, so the plus is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text such as "0.5x", where from_chars succeeds but stops early.
  // It also parses "inf" and "nan" successfully, hence the finite test. A number beyond even a
  // double, such as "1e999", sets ec and is refused rather than clamped.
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

// Whole milliseconds ("40", "-25", "+10"), clamped to the offset's range.
std::optional<int> parse_offset(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12.5" is refused because parsing stops at the point. "-600" passes and becomes -500 below,
  // and "99999999999" still fits a long long and becomes 500; digits too many for that type give
  // none.
  if (text.empty() || end != text.data() + text.size() || ec != std::errc{}) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(value, -kMaxAudioOffsetMs, kMaxAudioOffsetMs));
}

// "keys.fire" or "pad.move_up" -> the control's name; none for any other setting name.
std::optional<std::string_view> binding_name(std::string_view name) {
  for (std::string_view prefix : {"keys.", "pad."}) {
    if (!name.starts_with(prefix)) continue;
    // The result is a view into the caller's string, so that string must outlive it. For
    // "pad.move_up" it covers "move_up"; a bare "keys." has an empty control and gives none, which
    // parse then reports as an unknown setting.
    const std::string_view control = name.substr(prefix.size());
    const bool word = !control.empty() && std::all_of(control.begin(), control.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '_';
    });
    return word ? std::optional(control) : std::nullopt;
  }
  return std::nullopt;
}

// "Space, KeyJ" -> {"Space", "KeyJ"}; empty for an empty value; none when a name is not a plain word.
std::optional<std::vector<std::string>> parse_names(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    // For "Space, KeyJ" the first pass finds the comma at 5, stores "Space" and leaves " KeyJ";
    // the second finds no comma, stores "KeyJ" and stops. An empty item, as in "A,,B" or ",A",
    // fails the word test. Repeated names are kept.
    const std::size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    const bool word = !item.empty() && std::all_of(item.begin(), item.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!word) return std::nullopt;
    names.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    if (trim(text).empty()) return std::nullopt;  // a trailing comma
  }
  return names;
}

// A number with at most three decimals and no trailing zeros ("0.25", "1", "0.3"), the same in every
// locale.
std::string format_unit(float value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                       std::clamp(value, 0.0f, 1.0f), std::chars_format::fixed, 3);
  // A failed conversion yields an empty text, and the search for a point then also keeps back()
  // from being called on it. Otherwise 0.25 goes from "0.250" to "0.25", and 1 from "1.000"
  // through "1." to "1".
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
  // Reached only by a kind outside the enumerators; leaving out a default case lets compilers warn
  // when a new one is not handled.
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
  // Line numbers start at 1, so 0 marks a problem that belongs to no single line, such as a failed
  // read or save.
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

std::string_view render_scale_name(RenderScale scale) {
  switch (scale) {
    case RenderScale::Full:
      return "100";
    case RenderScale::ThreeQuarters:
      return "75";
    case RenderScale::Half:
      return "50";
    case RenderScale::Auto:
      break;
  }
  // Shared by Auto and by a value outside the enumerators, so the result is a name parse accepts
  // in either case.
  return "auto";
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
    // The last line may lack a line feed; the whole rest is then consumed, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the number matches what a text editor
    // shows.
    ++number;

    const std::string_view line = trim(raw);
    // A "#" counts only at the start of a line. In "music_volume = 0.5 # low" it belongs to the
    // value, which is then invalid.
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)).empty()) {
      loaded.add(line_error(Error::Kind::Syntax, number, {}, line));
      continue;
    }
    // Names match in any letter case. Only the first "=" splits the line, so a later one stays in
    // the value.
    const std::string name = lower(trim(line.substr(0, eq)));
    const std::string_view value = trim(line.substr(eq + 1));

    // Picks the target field by name so the three settings share one parse and one error path;
    // null means the name is none of them.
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
    } else if (name == "render_scale") {
      const std::string v = lower(value);
      if (v == "auto") {
        s.render_scale = RenderScale::Auto;
      } else if (v == "100") {
        s.render_scale = RenderScale::Full;
      } else if (v == "75") {
        s.render_scale = RenderScale::ThreeQuarters;
      } else if (v == "50") {
        s.render_scale = RenderScale::Half;
      } else {
        loaded.problems.push_back(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else if (name == "fullscreen" || name == "assist" || name == "reduce_flashing") {
      bool* flag = name == "fullscreen" ? &s.fullscreen : name == "assist" ? &s.assist : &s.reduce_flashing;
      if (auto v = parse_switch(value)) {
        *flag = *v;
      } else {
        loaded.problems.push_back(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else if (name == "audio_offset_ms") {
      if (auto v = parse_offset(value)) {
        s.audio_offset_ms = *v;
      } else {
        loaded.problems.push_back(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else if (auto control = binding_name(name)) {
      auto& map = name.starts_with("keys.") ? s.keys : s.buttons;
      if (auto v = parse_names(value)) {
        // Replaces the whole list, so the last valid line for a control wins. "keys.fire =" stores
        // an empty list, which differs from having no entry.
        map[std::string(*control)] = std::move(*v);
      } else {
        loaded.add(line_error(Error::Kind::BadValue, number, name, value));
      }
    } else {
      // Quotes the name as it was typed, not the lowercased copy, so it can be found in the file.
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
  text += "audio_offset_ms = " + std::to_string(s.audio_offset_ms) + "\n";
  text += std::string("assist = ") + (s.assist ? "on" : "off") + "\n";
  text += std::string("reduce_flashing = ") + (s.reduce_flashing ? "on" : "off") + "\n";
  // The maps are ordered by control name, so equal settings give identical text. An empty list
  // writes "keys.fire =", which parse reads back as an empty list.
  const auto list = [&](std::string_view prefix, const auto& map) {
    for (const auto& [control, names] : map) {
      text += std::string(prefix) + control + " =";
      for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? " " : ", ") + names[i];
      text += "\n";
    }
  };
  list("keys.", s.keys);
  list("pad.", s.buttons);
  text += "render_scale = " + std::string(render_scale_name(s.render_scale)) + "\n";
  return text;
}

Loaded load(const std::filesystem::path& file) {
  auto start = util::read_regular_file(file, kMaxFileBytes);
  // Parses only a complete text: a cut one could end in the middle of a line and yield a wrong
  // value.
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
  // Keeps a directory failure apart from other write failures so that the message names the step
  // that failed.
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
  // Calls what rather than message, since the line number is already in the "file:line:" prefix. A
  // problem without a line gets no prefix; the text of a read problem names the file itself.
  std::string text =
      first.line > 0 ? util::printable(file.string()) + ":" + std::to_string(first.line) + ": " + what(first)
                     : what(first);
  if (problems.size() > 1 || unlisted > 0) {
    // The first problem is already shown, so it is subtracted; the early return for an empty list
    // keeps this from wrapping around. With 10 listed and 3 unlisted it gives 12.
    const std::size_t more = problems.size() - 1 + unlisted;
    text += " (and " + std::to_string(more) + (more == 1 ? " more problem" : " more problems") + ")";
  }
  return text + "; using the defaults for what could not be read";
}

}  // namespace settings
