// lumarel-repeats on recordings made for the purpose: a phrase played over and over is heard as
// repeats, also when its copies come back quieter; audio that keeps changing is new throughout.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "../support/sound_file.h"
#include "../support/tool_run.h"

namespace {

class Repeats : public lumarel::testing::TempDirTest {
 protected:
  // Writes interleaved stereo at 44,100 Hz; its path.
  std::string write_wav(const char* name, const std::vector<float>& stereo) {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(lumarel::testing::write_sound_file(path, stereo, 2));
    return path;
  }
};

// Noise from a 32-bit xorshift, so every stretch of it is new unless copied.
std::vector<float> noise(std::size_t frames, std::uint32_t seed) {
  std::vector<float> out(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    out[2 * i] = out[2 * i + 1] = 0.2f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

struct Case {
  const char* name;
  int copies;                  // how often a 1.3 s phrase is played; 0: 20 s of fresh noise
  float later_level;           // the copies after the first, relative to it
  int code;                    // 0: target met, 1: not met
  double least_new, most_new;  // bounds of the printed share of new blocks, in per cent
};

// The share of new blocks the tool printed, in per cent; -1 when it printed none.
double share_new(const std::string& out) {
  std::smatch m;
  return std::regex_search(out, m, std::regex(R"(([0-9.]+) % new)")) ? std::stod(m[1]) : -1.0;
}

TEST_F(Repeats, APhraseOverAndOverIsRepeatsAndFreshAudioIsNew) {
  const Case cases[] = {
      // Of 41 blocks the first three hold the first playing; nearly all others repeat it.
      {"looped.wav", 16, 1.0f, 1, 7.0, 20.0},
      {"looped_quieter.wav", 16, 0.3f, 1, 7.0, 20.0},
      {"fresh.wav", 0, 1.0f, 0, 100.0, 100.0},
  };
  for (const Case& c : cases) {
    std::vector<float> audio;
    if (c.copies == 0) {
      audio = noise(20 * 44100, 7);
    } else {
      const std::vector<float> phrase = noise(57330, 11);
      for (int copy = 0; copy < c.copies; ++copy)
        for (float v : phrase) audio.push_back(copy ? v * c.later_level : v);
    }
    const auto run =
        lumarel::testing::run_command(std::string(LUMAREL_REPEATS_TOOL) + " " + write_wav(c.name, audio));
    EXPECT_EQ(run.code, c.code) << c.name << "\n" << run.out;
    EXPECT_GE(share_new(run.out), c.least_new) << c.name << "\n" << run.out;
    EXPECT_LE(share_new(run.out), c.most_new) << c.name << "\n" << run.out;
  }
}

TEST_F(Repeats, AFileThatIsNoRecordingIsBadUsage) {
  const auto run =
      lumarel::testing::run_command(std::string(LUMAREL_REPEATS_TOOL) + " " + write("x.wav", "not audio"));
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find("cannot read"), std::string::npos) << run.out;
}

}  // namespace
