// lumarel-sim as a user runs it: the same bot prints the same lines, and bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

std::filesystem::path sim_path() {
  // lumarel-sim lands in the same bin directory as this test.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumarel-sim";
}

struct SimRun {
  int status = -1;
  std::string out;
};

SimRun run_sim(const std::string& args) {
  SimRun r;
  const std::string command = sim_path().string() + " " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) r.out += buffer.data();
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Sim, TheSameBotPrintsTheSameLines) {
  ASSERT_TRUE(std::filesystem::exists(sim_path())) << "build the lumarel-sim target";
  const SimRun first = run_sim("--bot fire --seconds 2");
  const SimRun second = run_sim("--bot fire --seconds 2");
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.out, second.out);
  EXPECT_NE(first.out.find("summary seconds=2.00 "), std::string::npos) << first.out;
}

// Each stinger is printed as it is scheduled: "T stinger MOTIF TIME CHORD", to sound within a beat of the
// kill, on a chord of the verse or the rush (which both play Am, F, C and G).
TEST(Sim, PrintsEveryStingerWithTheTimeItSoundsAndItsChord) {
  const SimRun run = run_sim("--bot fire --seconds 20");
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::string line;
  int stingers = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    double t = 0, time = 0;
    std::string kind, motif, chord;
    if (!(words >> t >> kind) || kind != "stinger") continue;
    ++stingers;
    ASSERT_TRUE(words >> motif >> time >> chord) << line;
    EXPECT_TRUE(motif == "kill" || motif == "milestone" || motif == "hit") << line;
    EXPECT_GE(time, t - 1.0 / 60) << line;
    EXPECT_LT(time, t + 0.6) << line;
    EXPECT_TRUE(chord == "Am" || chord == "F" || chord == "C" || chord == "G") << line;
  }
  EXPECT_GE(stingers, 5) << run.out;
}

TEST(Sim, RefusesBadArguments) {
  EXPECT_EQ(run_sim("--bot dance").status, 2);
  EXPECT_EQ(run_sim("--seconds -3").status, 2);
  EXPECT_EQ(run_sim("--seconds").status, 2);
}

}  // namespace
