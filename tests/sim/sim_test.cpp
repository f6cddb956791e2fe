// lumarel-sim as a user runs it: the same bot prints the same lines, and bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../support/files.h"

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
    EXPECT_TRUE(motif == "kill" || motif.starts_with("milestone") || motif == "hit") << line;
    EXPECT_GE(time, t - 1.0 / 60) << line;
    EXPECT_LT(time, t + 0.6) << line;
    EXPECT_TRUE(chord == "Am" || chord == "F" || chord == "C" || chord == "G") << line;
  }
  EXPECT_GE(stingers, 5) << run.out;
}

// Whether lumarel-sim ended within a generous limit: `timeout` kills it and answers 137 otherwise.
int run_sim_within_limit(const std::string& args, const std::filesystem::path& err,
                         const std::string& shell = "") {
  const std::string command = "timeout -s KILL 60 sh -c '" + shell + " exec " + sim_path().string() + " " +
                              args + "' >/dev/null 2>" + err.string();
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Sim, AudioOutIsWrittenOrTheExitCodeSaysItWasNot) {
  namespace fs = std::filesystem;
  const fs::path dir = lumarel::testing::make_temp_dir("lumarel-sim-audio");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const fs::path err = dir / "err.txt";

  // One second of 16-bit stereo behind the WAV header.
  EXPECT_EQ(run_sim_within_limit("--seconds 1 --audio-out " + (dir / "run.wav").string(), err), 0)
      << text_of(err);
  EXPECT_EQ(text_of(dir / "run.wav").substr(0, 4), "RIFF");
  EXPECT_GE(fs::file_size(dir / "run.wav"), 44100u * 4);

  const struct {
    std::string target;
    std::string shell;
    std::string message;
  } cases[] = {
      // No reader will ever come: opening it used to block for ever.
      {(dir / "fifo").string(), "", "cannot write '" + (dir / "fifo").string() + "': not a regular file"},
      {"/nonexistent/run.wav", "", "cannot write '/nonexistent/run.wav': No such file or directory"},
      // A size limit cuts the file short after its first blocks.
      {(dir / "cut.wav").string(), "ulimit -f 8;", "could not write '" + (dir / "cut.wav").string() + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(run_sim_within_limit("--seconds 1 --audio-out " + c.target, err, c.shell), 1)
        << "137: killed after a minute, i.e. blocked; " << text_of(err);
    EXPECT_NE(text_of(err).find(c.message), std::string::npos) << text_of(err);
  }
  EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo) << "the FIFO must be left as it was";
  fs::remove_all(dir);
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
