// Game::step in a crowded frame: 60 enemies, 600 enemy bullets, 300 particles, 200 shots and a fighting
// boss. The goal is well under 0.2 ms per step. The crowd is restored before every step (outside the
// timing) so each step sees the same load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "audio/audio.h"
#include "game/game.h"
#include "input/controls.h"
#include "music/system/sound_system.h"
#include "scores/table.h"

namespace {

game::Game crowded_game() {
  game::GameServices services;
  services.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
  services.scores = scores::Table();
  services.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  services.clock = game::stepping_clock(std::chrono::microseconds(16667));
  game::Game g(std::move(services));
  g.restart();
  g.scripted_music = game::ScriptedMusic{10.5f, std::string("VERSE"), {}};
  g.run.time = 60;

  // Enemies spread over the upper half, shots in the lower half so that few of them meet, bullets everywhere
  // but near the ship.
  for (int i = 0; i < 60; ++i) {
    const auto kind = static_cast<game::Kind>(i % game::kKindCount);
    const float x = -420 + 14.0f * static_cast<float>(i);
    g.world.enemies.push_back(game::Enemy{{x, -300 + 3.0f * static_cast<float>(i % 20)},
                                          {},
                                          1,
                                          0.371f * x,
                                          x,
                                          game::kind_info(kind).hp,
                                          kind,
                                          false});
  }
  for (int i = 0; i < 600; ++i) {
    const float a = 0.37f * static_cast<float>(i);
    g.world.enemy_bullets.push_back(
        game::EnemyBullet{{460 * std::sin(a), -340 + 1.0f * static_cast<float>(i % 500)},
                          game::polar(a, 150),
                          i % 10 == 0 ? 1.0f : 0.0f,
                          false});
  }
  for (int i = 0; i < 300; ++i) {
    g.world.particles.push_back(
        game::Particle{{1, 0.5f, 0.2f, 1}, {0, 0}, game::polar(0.1f * static_cast<float>(i), 90), 0.4f});
  }
  for (int i = 0; i < 200; ++i) {
    g.world.bullets.push_back(
        game::Bullet{{-450 + 4.5f * static_cast<float>(i), 100 + static_cast<float>(i % 50)},
                     {0, -780},
                     static_cast<std::uint8_t>(i % 4)});
  }
  g.boss.state = game::BossState::Fighting;
  g.boss.pos = {0, -200};
  g.boss.hp = g.boss.hp_max = 875;
  g.ship.pos = {0, 300};
  g.ship.invulnerable = 100;
  return g;
}

void BM_StepCrowded(benchmark::State& state) {
  game::Game g = crowded_game();
  const auto enemies = g.world.enemies;
  const auto enemy_bullets = g.world.enemy_bullets;
  const auto particles = g.world.particles;
  const auto bullets = g.world.bullets;
  float beat = 10.5f;
  for (auto _ : state) {
    state.PauseTiming();
    g.world.enemies = enemies;
    g.world.enemy_bullets = enemy_bullets;
    g.world.particles = particles;
    g.world.bullets = bullets;
    g.boss.hp = 875;
    g.boss.idle = 0;
    g.ship.invulnerable = 100;
    beat += 0.5f;  // a new whole beat every other step: volleys and boss attacks included
    g.scripted_music->beat = beat;
    state.ResumeTiming();
    g.step(1.0f / 60);
    benchmark::DoNotOptimize(g.run.score);
  }
  state.counters["enemies"] = static_cast<double>(enemies.size());
  state.counters["enemy_bullets"] = static_cast<double>(enemy_bullets.size());
}
BENCHMARK(BM_StepCrowded)->Unit(benchmark::kMicrosecond);

}  // namespace
