// lumarel-track --help and --version.
#include <gtest/gtest.h>

#include <sstream>

#include "../../support/tool_run.h"

namespace {

using lumarel::testing::run_command;
using lumarel::testing::ToolRun;

// Columns as a terminal counts them: one per character, not per UTF-8 byte.
std::size_t columns(const std::string& line) {
  std::size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(TrackUsage, HelpFitsIn80ColumnsNamesEveryCommandAndExplainsEntry) {
  ToolRun r = run_command(std::string(LUMAREL_TRACK_TOOL) + " --help");
  EXPECT_EQ(r.code, 0);
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) EXPECT_LE(columns(line), 80u) << line;
  EXPECT_NE(r.out.find("ENTRY is the track document whose first song starts the graph"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("track-format.md"), std::string::npos) << r.out;
  for (const char* command :
       {"check ENTRY", "fmt FILE", "render ENTRY", "play ENTRY", "report ENTRY", "graph ENTRY"})
    EXPECT_NE(r.out.find(std::string("\n  ") + command), std::string::npos) << command;
  // Without a command the usage goes to standard error with exit code 2.
  EXPECT_EQ(run_command(std::string(LUMAREL_TRACK_TOOL)).code, 2);
}

TEST(TrackUsage, VersionIsOneLine) {
  ToolRun r = run_command(std::string(LUMAREL_TRACK_TOOL) + " --version");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "lumarel-track " LUMAREL_VERSION "\n");
}

}  // namespace
