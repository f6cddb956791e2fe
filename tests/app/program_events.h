// Driving the real program through its --events lines: what it printed so far, and taps of real keys that
// wait until the program says it took them ("12.35 key Enter down", "12.40 key Enter up", printed after
// the step that used the key).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "x_keyboard.h"

namespace app::testing {

// The lines of a text file, as far as it has been written.
inline std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How many lines of `file` hold `text`.
inline std::size_t count_lines(const std::filesystem::path& file, std::string_view text) {
  std::size_t n = 0;
  for (const std::string& line : lines_of(file))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// Polls `done` every 20 ms for up to `limit`; its last answer.
template <class F>
bool poll_until(F&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// The name of a key in the program's "key" lines.
inline const char* program_key_name(Key key) {
  switch (key) {
    case Key::Space:
      return "Space";
    case Key::Return:
      return "Enter";
    case Key::Escape:
      return "Escape";
    case Key::Up:
      return "ArrowUp";
    case Key::Down:
      return "ArrowDown";
    case Key::Left:
      return "ArrowLeft";
    case Key::Right:
      return "ArrowRight";
    case Key::F11:
      return "F11";
    case Key::Z:
      return "KeyZ";
    case Key::A:
      return "KeyA";
  }
  return "?";
}

// Taps `key` and waits until the program's events at `events` say that the game took its press and its
// release: the next key sent then never reaches the program in the batch of events that holds this one's
// release, where a press is not always seen (with the X server's test keyboard). A tap that did not reach
// the game whole (lost by the X server under load, or its press dropped by the key guard just after the
// window took the focus, while its release passed) is tapped once more after 5 s.
inline bool tap_taken(XKeyboard& x, Key key, const std::filesystem::path& events) {
  const std::string down = std::string(" key ") + program_key_name(key) + " down";
  const std::string up = std::string(" key ") + program_key_name(key) + " up";
  const auto taken = [&, downs = count_lines(events, down), ups = count_lines(events, up)] {
    return count_lines(events, down) > downs && count_lines(events, up) > ups;
  };
  x.tap(key, 50);
  if (poll_until(taken, std::chrono::seconds(5))) return true;
  std::fprintf(stderr, "%s was not taken whole within 5 s: tapped again\n", program_key_name(key));
  x.tap(key, 50);
  return poll_until(taken, std::chrono::seconds(20));
}

// Taps `key` once and waits until the program's events say that the game took the press: for the last key
// a program takes (QUIT), whose release it never sees.
inline bool press_taken(XKeyboard& x, Key key, const std::filesystem::path& events) {
  const std::string line = std::string(" key ") + program_key_name(key) + " down";
  const std::size_t before = count_lines(events, line);
  x.tap(key, 50);
  return poll_until([&] { return count_lines(events, line) > before; }, std::chrono::seconds(20));
}

// Presses `key` and keeps it down; true once the program's events say that the game took the press. Never
// pressed twice: a hold must not be broken by a release.
inline bool hold_taken(XKeyboard& x, Key key, const std::filesystem::path& events) {
  const std::string line = std::string(" key ") + program_key_name(key) + " down";
  const std::size_t before = count_lines(events, line);
  x.key(key, true);
  return poll_until([&] { return count_lines(events, line) > before; }, std::chrono::seconds(20));
}

}  // namespace app::testing
