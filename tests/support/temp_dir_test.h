// A test with real files in a fresh temporary directory of its own, removed after it, and the environment
// variables it names put back as they were (a test that points XDG_DATA_HOME or HOME at its directory must
// not leave it pointing there for the next test of the same process).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"

namespace lumarel::testing {

class TempDirTest : public ::testing::Test {
 protected:
  // `environment`: the variables the test may change; each is restored when the test ends.
  explicit TempDirTest(std::initializer_list<const char*> environment = {}) : saved_env_(environment) {}

  void SetUp() override {
    dir = make_temp_dir("lumarel-test");
    ASSERT_FALSE(dir.empty()) << "no temporary directory could be made under /tmp";
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // Writes `text` to the file `name` in the directory; its path.
  std::string write(const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  // Sets an environment variable, or removes it for nullptr.
  static void set(const char* name, const char* value) { set_env(name, value); }
  // The names of the entries in `d` other than `except`, sorted (leftover temporary files show here).
  static std::vector<std::string> names_in(const std::filesystem::path& d, std::string_view except = {}) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d))
      if (e.path().filename() != except) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir;

 private:
  SavedEnvironment saved_env_;
};

}  // namespace lumarel::testing
