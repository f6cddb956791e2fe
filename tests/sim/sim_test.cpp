// lumarel-sim as a user runs it: the same bot prints the same lines, and bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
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

// The words follow the fire button: a bot that never fires is told it held its fire and ends a PACIFIST.
TEST(Sim, ABotThatNeverFiresHeldItsFire) {
  const SimRun hold = run_sim("--bot hold --seconds 20");
  ASSERT_EQ(hold.status, 0);
  EXPECT_NE(hold.out.find(" route BRIDGE BECAUSE YOU HELD YOUR FIRE\n"), std::string::npos) << hold.out;
  const SimRun idle = run_sim("--bot idle --seconds 120");
  EXPECT_NE(idle.out.find(" outcome=GameOver style=PACIFIST\n"), std::string::npos) << idle.out;
}

TEST(Sim, RefusesBadArguments) {
  EXPECT_EQ(run_sim("--seed 0").status, 2);
  EXPECT_EQ(run_sim("--seed x").status, 2);
  EXPECT_EQ(run_sim("--bot dance").status, 2);
  EXPECT_EQ(run_sim("--seconds -3").status, 2);
  EXPECT_EQ(run_sim("--seconds").status, 2);
}

}  // namespace
