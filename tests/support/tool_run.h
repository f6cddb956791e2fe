// Running a command-line tool from a test, on real files in a temporary directory of the test's own
// (TempDirTest).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "temp_dir_test.h"

namespace lumarel::testing {

struct ToolRun {
  int code = -1;
  std::string out;  // standard output and error, in order
};

// Runs `command` through the shell and collects what it prints.
inline ToolRun run_command(const std::string& command) {
  ToolRun result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) result.out.append(buffer.data(), n);
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace lumarel::testing
