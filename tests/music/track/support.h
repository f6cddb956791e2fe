// Helpers shared by the track tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "music/track/track.h"

namespace music::track::testing {

// The parsed document, failing the test when it does not parse.
inline TrackDocument parse_ok(std::string_view text) {
  auto doc = TrackDocument::parse_with(text, false);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message()) << "\n" << text;
  return doc.ok() ? *doc : TrackDocument{};
}

// The display text of the parse error, or "" when the text parses.
inline std::string parse_error(std::string_view text) {
  auto doc = TrackDocument::parse_with(text, false);
  return doc.ok() ? std::string() : doc.error().message();
}

inline std::filesystem::path fixture_dir() {
  return std::filesystem::path(LUMAREL_SOURCE_DIR) / "tests/music/track/fixtures";
}

inline std::string read_fixture(const std::string& name) {
  std::ifstream file(fixture_dir() / name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace music::track::testing
