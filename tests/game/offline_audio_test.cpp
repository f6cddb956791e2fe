// The game on the offline output as the device runs it (pulled a frame's worth at a time, with the
// device's latency): the CALIBRATE screen against the clicks it plays, and the music after a game over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "game_fixture.h"

namespace game::testing {
namespace {

using input::KeyCode;

constexpr std::size_t kFramesPerStep = 735;  // 44,100 Hz / 60 steps per second

class OfflineGameTest : public ::testing::Test {
 protected:
  OfflineGameTest() : dir_(fresh_directory()), game(services()) {}
  ~OfflineGameTest() override { std::filesystem::remove_all(dir_); }

  GameServices services() {
    GameServices s = test_services(dir_ / "scores");
    auto sound = music::system::SoundSystem::offline(music::system::kDeviceBufferFrames);
    output = *sound.offline_output();
    s.audio.emplace(std::move(sound));
    s.clock = stepping_clock(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / 60)));
    return s;
  }

  // One step of the game, then the frame's worth of sound, which plays until the next step.
  void step() {
    game.update(kDt);
    heard_from = std::chrono::duration<double>(game.clocks.last_update.time_since_epoch()).count();
    samples.resize(kFramesPerStep * 2);
    output->pull(samples);
  }
  void tap(KeyCode key) {
    game.handle_key(key, true);
    game.handle_key(key, false);
    step();
  }

  std::filesystem::path dir_;
  std::optional<music::system::OfflineOutput> output;
  Game game;
  std::vector<float> samples;  // the latest step's sound, interleaved stereo
  double heard_from = 0;       // the clock time at which its first frame is heard
};

// Taps a fixed time after each click as it comes out of the output set the offset to that time: the
// median of the taps kept, the wild ones dropped.
TEST_F(OfflineGameTest, CalibrationSetsTheOffsetTheTapsShow) {
  struct Case {
    double late;               // seconds after each click that the player taps
    std::vector<double> wild;  // taps this far after a click, one each, among the first ones
    int want_ms;
  };
  const Case cases[] = {{0.040, {}, 40}, {-0.025, {}, -25}, {0.040, {0.200, -0.150}, 40}, {0.0, {0.1}, 0}};
  for (const Case& c : cases) {
    game.settings.audio_offset_ms = 0;
    game.mode = menu::Screen::Settings;
    game.return_mode = menu::Screen::Title;
    game.menu_cursor = menu::row_of(menu::Screen::Settings, menu::Item::Calibrate);
    tap(KeyCode::Enter);
    ASSERT_EQ(game.mode, menu::Screen::Calibrate);

    std::size_t clicks = 0;
    bool in_click = false;
    for (int i = 0; i < 60 * 20 && !game.calibrated_ms; ++i) {
      step();
      for (std::size_t f = 0; f < kFramesPerStep; ++f) {
        const bool loud = std::abs(samples[2 * f]) > 0.02f;
        if (loud && !in_click) {
          const double click = heard_from + static_cast<double>(f) / 44100.0;
          const double late = clicks < c.wild.size() ? c.wild[clicks] : c.late;
          // A press of Space at its own time, as the shell hands one over from the event queue.
          game.next_key_time = std::chrono::steady_clock::time_point(
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(click + late)));
          game.handle_key(KeyCode::Space, true);
          game.handle_key(KeyCode::Space, false);
          ++clicks;
        }
        if (loud) in_click = true;
        if (!loud && f % 256 == 0 && in_click) in_click = std::abs(samples[2 * f]) > 1e-4f;
      }
    }
    ASSERT_TRUE(game.calibrated_ms.has_value())
        << "late " << c.late << ": no result after " << clicks << " clicks";
    EXPECT_NEAR(*game.calibrated_ms, c.want_ms, 2) << "late " << c.late;
    EXPECT_EQ(game.settings.audio_offset_ms, *game.calibrated_ms);
    EXPECT_NEAR(game.audio.audio_offset(), *game.calibrated_ms / 1000.0, 1e-9);
    EXPECT_LE(clicks, Calibration::kTapsNeeded + c.wild.size() + 1)
        << "it asks for no more taps than it needs";
    tap(KeyCode::Escape);
    EXPECT_EQ(game.mode, menu::Screen::Settings);
  }
}

// The offset moves the beat the game plays by: 100 ms later music is 0.22 beats behind.
TEST_F(OfflineGameTest, TheOffsetDelaysTheBeat) {
  game.restart();
  for (int i = 0; i < 240; ++i) step();
  const float beat = game.audio.beat();
  game.audio.set_audio_offset(0.1);
  EXPECT_NEAR(game.audio.beat(), beat - 0.22f, 1e-4f);
}

double rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// After the game-over tape stop the results are not read in silence: the menu song follows.
TEST_F(OfflineGameTest, TheResultsHaveMusicAfterTheTapeStop) {
  game.restart();
  for (int i = 0; i < 120; ++i) step();
  game.ship.lives = 1;
  game.ship.invulnerable = 0;
  game.world.enemy_bullets.push_back(EnemyBullet{game.ship.pos, {0, 0}, 0, false});
  step();
  ASSERT_EQ(game.run.outcome, Outcome::GameOver);
  std::vector<float> after;
  for (int i = 0; i < 60 * 5; ++i) {
    step();
    if (i >= 60 * 3) after.insert(after.end(), samples.begin(), samples.end());
  }
  EXPECT_GT(rms(after), 0.003) << "silence after the tape stop";
}

// One frame's sounds are asked in the order its rules ran, each once: the graze reward before the boss's
// taunt (sung where the section changes), the kills after it, two kills on one beat sounding one stinger;
// the next frame asks for none of them again.
TEST_F(OfflineGameTest, AFramesSoundsKeepTheOrderOfItsRules) {
  game.restart();
  for (int i = 0; i < 120; ++i) step();
  ASSERT_TRUE(game.audio.song().has_value()) << "the game music plays";

  // The next frame: the grazes reach their goal, the song turns to the boss, and two shots destroy two
  // Drifters.
  const float beat = game.audio.beat();
  game.scripted_music = ScriptedMusic{beat, "BOSS", {}};
  game.run.last_beat = static_cast<std::int64_t>(beat);  // no beat step in this frame
  game.run.cue_beat = beat;
  game.run.grazes = game.run.graze_goal - 1;
  game.ship.invulnerable = 1;
  game.world.enemy_bullets = {EnemyBullet{game.ship.pos + Vec2{30, 0}, {0, 0}, 0, false}};
  game.world.enemies = {Enemy{{0, -200}, {0, 0}, 0, 0, 0, 1, Kind::Drifter, true},
                        Enemy{{200, -200}, {0, 0}, 0, 0, 0, 1, Kind::Drifter, true}};
  game.world.bullets = {Bullet{{0, -198}, {0, 0}, 0}, Bullet{{200, -198}, {0, 0}, 0}};
  const std::uint64_t stingers = game.audio.stingers_played();
  const std::uint64_t taunts = game.audio.taunts_sung();
  const std::uint64_t first_new =
      game.audio.scheduled_stingers().empty() ? 0 : game.audio.scheduled_stingers().back().number + 1;
  step();

  std::vector<std::string> motifs;
  for (const audio::ScheduledStinger& s : game.audio.scheduled_stingers())
    if (s.number >= first_new) motifs.push_back(s.motif);
  ASSERT_EQ(motifs.size(), 3u);
  EXPECT_TRUE(motifs[0].starts_with("milestone")) << motifs[0];
  EXPECT_EQ(motifs[1], "taunt1");
  EXPECT_TRUE(motifs[2].starts_with("kill")) << motifs[2];
  EXPECT_EQ(game.audio.stingers_played() - stingers, 3u) << "each stinger asked once, the kill for each";
  EXPECT_EQ(game.audio.taunts_sung() - taunts, 1u);
  EXPECT_GT(game.run.taunt_until, 1.0f) << "the taunt's length holds the narration";
  EXPECT_EQ(std::ranges::count(game.events, EventKind::Kill, &Event::kind), 2);

  step();
  EXPECT_EQ(game.audio.stingers_played() - stingers, 3u) << "the next frame replays nothing";
  EXPECT_EQ(std::ranges::count(game.events, EventKind::Kill, &Event::kind), 0);
}

}  // namespace
}  // namespace game::testing
