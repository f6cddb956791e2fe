// A Game on a silent audio director, keyboard-only controls, a score file in a fresh temporary directory and
// a clock that advances exactly one frame per update, so every test frame is reproducible.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "audio/audio.h"
#include "game/game.h"
#include "input/controls.h"
#include "music/system/sound_system.h"
#include "scores/table.h"

#include "../support/files.h"

namespace game::testing {

inline constexpr float kDt = 1.0f / 60.0f;

inline std::filesystem::path fresh_directory() {
  return lumarel::testing::make_temp_dir("lumarel-game-test");
}

inline GameServices test_services(const std::filesystem::path& score_file) {
  GameServices s;
  s.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
  s.scores = scores::Table::load_from(score_file);
  s.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  s.clock = stepping_clock(std::chrono::microseconds(16667));
  return s;
}

class GameTest : public ::testing::Test {
 protected:
  GameTest() : dir_(fresh_directory()), game(test_services(dir_ / "lumarel" / "scores")) {}
  ~GameTest() override { std::filesystem::remove_all(dir_); }

  // One frame of the shell: key events already sent, then update.
  void frame() { game.update(kDt); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void press(input::KeyCode key) { game.handle_key(key, true); }
  void release(input::KeyCode key) { game.handle_key(key, false); }
  // Presses and releases a key between two frames, then runs one frame.
  void tap(input::KeyCode key) {
    press(key);
    release(key);
    frame();
  }
  // Starts a run with scripted music at `beat` with `subtitle`, the ship safe from collisions.
  void start_run(float beat = 0.5f, std::optional<std::string> subtitle = std::nullopt) {
    game.restart();
    game.scripted_music = ScriptedMusic{beat, std::move(subtitle), {}};
    game.run.last_beat = static_cast<std::int64_t>(beat);  // no beat step until the test moves the beat
    game.run.cue_beat = beat;
  }
  void set_beat(float beat) { game.scripted_music->beat = beat; }
  void set_subtitle(std::optional<std::string> s) { game.scripted_music->subtitle = std::move(s); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;

 protected:
  Game game;
};

}  // namespace game::testing
