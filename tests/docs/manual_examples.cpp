/*
 * Cuts a Markdown text into lines, walks them with one index and turns the fenced blocks it
 * recognizes into examples. An error block gives no example of its own: its text goes to the
 * example collected last. A second pass over the result reports failing examples that got no text,
 * so those problems come after the ones found on the walk.
 */
#include "manual_examples.h"

namespace docs::testing {
namespace {

// The views point into the caller's text. A final newline adds no empty line: "a\n" gives one
// line, "a\n\n" two.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool expects_error(const Example& example) {
  return example.kind == Example::Kind::Fails || example.kind == Example::Kind::RenderFails;
}

}  // namespace

std::vector<Example> manual_examples(std::string_view markdown, std::vector<std::string>& problems) {
  std::vector<Example> out;
  const auto lines = split_lines(markdown);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("```") || lines[i].size() == 3) continue;
    const std::string_view info = lines[i].substr(3);
    const std::size_t open = i + 1;
    std::string body;
    // Stops on the closing fence, which the outer increment then skips; otherwise it could pass
    // for an opening one.
    for (++i; i < lines.size() && lines[i] != "```"; ++i) {
      body += lines[i];
      body += '\n';
    }
    const std::string where = "manual line " + std::to_string(open);
    if (info == "error") {
      // A second error block is reported too, leaving the first text in place.
      if (out.empty() || !expects_error(out.back()) || out.back().error)
        problems.push_back(where + ": an error block that follows no failing example");
      else
        out.back().error = body.empty() ? body : body.substr(0, body.size() - 1);
      continue;
    }
    if (info != "track" && !info.starts_with("track ")) continue;
    Example example;
    example.line = open;
    example.text = body;
    if (info == "track render") {
      example.kind = Example::Kind::Renders;
    } else if (info == "track error") {
      example.kind = Example::Kind::Fails;
    } else if (info == "track render-error") {
      example.kind = Example::Kind::RenderFails;
    } else if (info.starts_with("track file=")) {
      example.kind = Example::Kind::Source;
      // 11 is the length of "track file=".
      example.file = std::string(info.substr(11));
    } else if (info != "track") {
      problems.push_back(where + ": unknown example marker '" + std::string(info) + "'");
      continue;
    }
    out.push_back(std::move(example));
  }
  for (const Example& example : out) {
    if (expects_error(example) && !example.error)
      problems.push_back("manual line " + std::to_string(example.line) +
                         ": a failing example without the error block under it");
  }
  return out;
}

}  // namespace docs::testing
