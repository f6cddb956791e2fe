// The examples of a Markdown manual: its fenced code blocks whose info string starts with "track", each
// with the line it starts on, what it is marked to be, and the expected error printed under it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docs::testing {

struct Example {
  enum class Kind {
    Loads,        // ```track: a whole document that loads
    Renders,      // ```track render: loads, and its entry song makes sound
    Fails,        // ```track error: does not load; `error` is the message (the ```error block after it)
    Source,       // ```track file=NAME: a document that later examples may import, as `file`
    RenderFails,  // ```track render-error: loads, but rendering its entry song fails with `error`
  };
  Kind kind = Kind::Loads;
  std::size_t line = 0;  // the manual's line of the opening fence
  std::string text;
  std::string file;                  // for Source
  std::optional<std::string> error;  // for Fails and RenderFails: the text of the next ```error block
};

// The examples of `markdown`, in order. An opening fence with an unknown "track" marker, an "error" block
// that follows no failing example, or a failing example without one is listed in `problems`.
std::vector<Example> manual_examples(std::string_view markdown, std::vector<std::string>& problems);

}  // namespace docs::testing
