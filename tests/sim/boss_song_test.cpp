// The real game under lumarel-sim: when a boss arrives, its song comes in on the next bar line of the
// song that plays (132 bpm: a bar is 1.82 s; its jump is tried a quarter of a second before the line),
// not at that song's end.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string sim_output(const std::string& args) {
  const auto sim = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lumarel-sim";
  FILE* pipe = popen((sim.string() + " " + args + " 2>/dev/null").c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  pclose(pipe);
  return out;
}

TEST(BossSong, StartsOnTheNextBarAfterTheBossArrives) {
  const std::string out = sim_output("--bot hold --seconds 240");
  std::istringstream lines(out);
  std::string line;
  std::vector<double> arrivals, answers;
  bool waiting = false;
  while (std::getline(lines, line)) {
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;  // the summary
    const double t = std::stod(line.substr(0, line.find(' ')));
    if (line.find(" boss arrives") != std::string::npos) {
      arrivals.push_back(t);
      waiting = true;
    } else if (waiting && line.ends_with(" section BOSS")) {
      answers.push_back(t - arrivals.back());
      waiting = false;
    }
  }
  ASSERT_EQ(arrivals.size(), 3u) << out;
  ASSERT_EQ(answers.size(), 3u) << out;
  constexpr double kBar = 4 * 60.0 / 132;
  for (double answer : answers) {
    EXPECT_GE(answer, 0.0);
    EXPECT_LE(answer, kBar + 0.3) << out;
  }
}

}  // namespace
