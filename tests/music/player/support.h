// What the song player tests share: fixture documents with an impulse sample, and a session that runs
// the player as the game does on an offline output, recording what it hears.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/files.h"
#include "../../support/sound_file.h"
#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"

namespace music::test {

using music::player::SongPlayer;
using music::system::SoundSystem;

constexpr std::size_t kFrame = 735;  // one game frame of output at 60 Hz

// A mono impulse file: the first sample is 1, the rest silence. Sampled notes start with it exactly.
inline std::string impulse_file() {
  static const std::string path = [] {
    const auto p = lumarel::testing::make_temp_dir("lumarel-song-player") / "impulse.wav";
    std::vector<float> samples(64, 0.0f);
    samples[0] = 1.0f;
    lumarel::testing::write_sound_file(p, samples, 1);
    return p.string();
  }();
  return path;
}

// A "# Sounds" section with the sound imp, which plays the impulse file.
inline std::string sounds_section() {
  return "# Sounds\n\n## imp\n@sample \"" + impulse_file() + "\"\n\n";
}

inline music::player::SharedProgram load(const std::string& text) {
  auto program = music::track::SongProgram::from_sources("test.track", {{"test.track", text}});
  EXPECT_TRUE(program.ok()) << program.error().message();
  if (!program) return nullptr;
  return std::make_shared<const music::track::SongProgram>(std::move(*program));
}

// Runs the player as the game does: one update per 1/60 s of output, recording every output frame.
struct Session {
  SoundSystem sound;
  music::system::OfflineOutput out;
  SongPlayer player;
  std::vector<float> left;  // left channel of everything pulled
  std::vector<std::string> adopted;
  std::vector<std::size_t> adopted_at;  // frames pulled when each adoption was seen

  explicit Session(std::uint32_t latency_frames = 0)
      : sound(SoundSystem::offline(latency_frames)), out(*sound.offline_output()) {}

  void note_adoption() {
    if (player.adoptions() > adopted.size() && player.current_song()) {
      adopted.push_back(*player.current_song());
      adopted_at.push_back(left.size());
    }
  }
  void run_frames(std::size_t frames) {
    for (std::size_t done = 0; done < frames;) {
      std::size_t n = std::min(kFrame, frames - done);
      auto block = out.pull(n);
      for (std::size_t i = 0; i < n; ++i) left.push_back(block[2 * i]);
      done += n;
      auto updated = player.update(sound);
      EXPECT_TRUE(updated.ok()) << updated.error().message();
      note_adoption();
    }
  }
  // Where an impulse starts: the output leaps above 0.01 (the DC blocker leaves a faint tail after each).
  std::vector<std::size_t> onsets() const {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < left.size(); ++i)
      if (std::fabs(left[i]) > 0.01f && (i == 0 || std::fabs(left[i - 1]) <= 0.01f)) at.push_back(i);
    return at;
  }
};

// A test of the player: what its mixers retired is freed after each test.
class PlayerTest : public ::testing::Test {
 protected:
  void TearDown() override { music::system::collect_retired(); }
};

}  // namespace music::test
