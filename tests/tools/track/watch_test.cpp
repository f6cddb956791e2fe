// lumarel-track play --watch, offline: the real binary plays a watched document into a WAV in real time
// while the test edits the document as a composer saves it. The edit must be heard from the first bar line
// after the change was seen; a broken edit must keep the music as it was and be told once, with its file
// and line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "../../support/files.h"
#include "../../support/program.h"
#include "../../support/tool_run.h"

namespace {

using namespace std::chrono_literals;

constexpr double kRate = 44100;
constexpr double kBpm = 240;  // a beat is 0.25 s, a 4/4 bar 1 s
constexpr double kFramesPerBar = 4 * 60 / kBpm * kRate;

// A sine held over a 16-beat song that loops, at `pitch` semitones from A 440; line 15 is its note.
std::string song(int pitch, const char* extra = "") {
  return "# Songs\n\n## loop\n\n@tempo 240\n@length 16\n@layer tone\n@jump loop\n\n# Layers\n\n## "
         "tone\n\n@loop 16\n"
         "sine 0 " +
         std::to_string(pitch) + " 16" + extra + "\n";
}

// Saves as editors do: the whole text into a new file, renamed over the old one.
void save(const std::filesystem::path& file, const std::string& text) {
  const auto temporary = file.string() + ".new";
  std::ofstream(temporary, std::ios::binary) << text;
  ASSERT_EQ(std::rename(temporary.c_str(), file.c_str()), 0);
}

std::vector<float> left_channel(const std::filesystem::path& wav) {
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  std::vector<float> left;
  for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
    left.push_back(frames[i]);
  return left;
}

// The frequency of a sine in [from, from + 0.1 s), from its rising zero crossings.
double frequency_at(const std::vector<float>& samples, double from) {
  const auto begin = static_cast<std::size_t>(from);
  const auto end = std::min(samples.size(), begin + static_cast<std::size_t>(kRate / 10));
  int crossings = 0;
  for (std::size_t i = begin + 1; i < end; ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
  return crossings / 0.1;
}

class WatchTest : public lumarel::testing::TempDirTest {};

TEST_F(WatchTest, AnEditIsHeardFromTheNextBarAndABrokenOneKeepsTheMusic) {
  const auto document = dir / "loop.track";
  const auto wav = dir / "out.wav";
  const auto out = dir / "stdout";
  const auto err = dir / "stderr";
  save(document, song(0));
  const pid_t pid = lumarel::testing::spawn_program(
      LUMAREL_TRACK_TOOL, {"play", document.string(), "--watch", "--out", wav.string(), "--seconds", "6"},
      lumarel::testing::program_environment({}), out, err);
  ASSERT_GT(pid, 0);

  // About 1.4 s in (bar 2, beat 2): an octave up. 1.5 s later: a line that does not load, saved twice.
  std::this_thread::sleep_for(1400ms);
  save(document, song(12));
  std::this_thread::sleep_for(1500ms);
  save(document, song(12, " loud"));
  std::this_thread::sleep_for(300ms);
  save(document, song(12, " loud"));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string printed = lumarel::testing::read_file(out);
  const std::string errors = lumarel::testing::read_file(err);
  // "FRAME changed loop.track", then "FRAME loop - reloaded at bar N" for the good edit.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      printed, m, std::regex("(\\d+) changed loop.track\n(\\d+) loop - reloaded at bar (\\d+)\n")))
      << printed;
  const double seen = std::stod(m[1]);
  const double heard = std::stod(m[2]);
  const int bar = std::stoi(m[3]);
  // Heard on a bar line, the first that lies at least the render margin (0.1 s) after the change was seen.
  EXPECT_EQ(std::fmod(heard, kFramesPerBar), 0.0) << printed;
  EXPECT_EQ(heard, (std::floor((seen + 0.1 * kRate) / kFramesPerBar) + 1) * kFramesPerBar) << printed;
  EXPECT_EQ(bar, static_cast<int>(heard / kFramesPerBar) + 1);
  // The broken edit: told once, with its file and line, and nothing else reloaded.
  EXPECT_EQ(errors, "loop.track:15: unexpected note token 'loud'\n");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 5) << printed;  // start, 3 changes, 1 reload

  // The offline output heard it so: A 440 up to the bar line, A 880 from it to the end, the broken edits
  // changing nothing.
  const std::vector<float> samples = left_channel(wav);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(6 * kRate));
  EXPECT_NEAR(frequency_at(samples, heard - 0.15 * kRate), 440, 20);
  EXPECT_NEAR(frequency_at(samples, heard + 0.05 * kRate), 880, 20);
  EXPECT_NEAR(frequency_at(samples, 5.8 * kRate), 880, 20);
  std::printf("edit seen at frame %.0f (%.3f s), heard from frame %.0f: bar %d\n", seen, seen / kRate, heard,
              bar);
}

}  // namespace
