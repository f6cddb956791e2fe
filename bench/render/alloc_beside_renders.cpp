// How long the game thread waits for the allocator while song layers render beside it.
//
// The render workers reserve and fill fresh layer buffers of megabytes (synth::reserve_samples) and grow
// the heap for them; the game thread meanwhile allocates what a one-shot sound needs, a few dozen blocks of
// kilobytes, as it does every frame of a fight. Both share the allocator's arenas (util/memory.h), so a
// worker that holds one while the kernel makes it wait shows here as a slow allocation on the game thread.
// The second figure has the game's own songs render beside it, every song of the main graph in turn: the
// synthesis itself allocates too (per note and per sound), and whatever it allocates while the game
// thread does shows up the same way; then again with the allocator's free pages given back after each
// song, which holds the allocator's locks while it runs. Not a google benchmark: one run that prints the
// figures.
//
//   bench_alloc_beside_renders [rounds] [song passes]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "audio/main_graph.h"
#include "music/render/bank.h"
#include "music/render/render.h"
#include "music/render/render_pool.h"
#include "music/synth/large_buffer.h"
#include "music/track/program.h"
#include "util/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// One round of a song render: every worker fills a layer buffer of its own size (2 to 13 MiB), and the
// song's buffers stay alive for a few rounds, as a song rendered ahead does, so that the heap keeps growing.
void render_rounds(int rounds, std::atomic<bool>& done) {
  auto& pool = music::render::RenderPool::shared();
  std::vector<std::vector<std::vector<float>>> songs(4);
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::vector<float>> layers(pool.workers());
    std::vector<std::function<void()>> jobs;
    for (std::size_t i = 0; i < layers.size(); ++i)
      jobs.push_back([&layers, i, round] {
        const std::size_t samples = ((2 + (i * 7 + static_cast<std::size_t>(round) * 3) % 12) << 20) / 4;
        music::synth::reserve_samples(layers[i], samples);
        layers[i].resize(samples, 0.25f);
      });
    pool.run_all(jobs);
    songs[static_cast<std::size_t>(round) % songs.size()] = std::move(layers);
  }
  done = true;
}

// Every song of the main graph rendered `passes` times, one song after another, as the game renders them
// (all layers at once on the shared workers, effects included); the render time goes to `render_ms`. With
// `give_back`, the allocator's free pages go back to the system after each song (the game gives them
// back only once its music has stopped, music/system/retire.h: this shows why).
void render_songs(int passes, bool give_back, std::atomic<bool>& done, double& render_ms) {
  std::vector<music::track::Source> sources;
  for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
  auto program = music::track::SongProgram::from_sources(audio::kMainGraphEntry, sources);
  if (!program) {
    std::fprintf(stderr, "the song set does not load\n");
    done = true;
    return;
  }
  const music::render::DocumentBank bank(*program);
  const auto start = Clock::now();
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& song : program->document.sections.songs.items) {
      std::vector<const music::track::Layer*> layers;
      for (const std::string& name : song.value.layers)
        if (const music::track::Layer* layer = program->resolve_layer(name)) layers.push_back(layer);
      const float length = std::max(music::render::song_length(song.value, layers, bank), 1e-6f);
      const music::track::Tempo tempo{std::max(song.value.tempo.bpm, 1.0f),
                                      std::max(song.value.tempo.ratio, 0.001f), length};
      auto buffers = music::render::render_layers_threaded(layers, bank, std::nullopt, false, tempo, {});
      if (!buffers) std::fprintf(stderr, "%s: %s\n", song.name.c_str(), buffers.error().message().c_str());
      buffers = util::fail(music::render::PlayerError::read("let go of"));  // the song's buffers go
      if (give_back) util::give_back_freed_memory();
    }
  render_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  done = true;
}

// What a one-shot sound allocates, timed again and again until `done`; prints the distribution.
void time_allocations_until(const std::atomic<bool>& done, const char* beside) {
  std::vector<double> waits_ms;
  while (!done) {
    const auto start = Clock::now();
    std::vector<std::unique_ptr<std::vector<float>>> voice;
    for (std::size_t i = 0; i < 32; ++i)
      voice.push_back(std::make_unique<std::vector<float>>(1024 + 512 * i, 0.5f));
    voice.clear();
    waits_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  if (waits_ms.empty()) return;
  std::sort(waits_ms.begin(), waits_ms.end());
  const auto over = [&](double ms) {
    return waits_ms.end() - std::upper_bound(waits_ms.begin(), waits_ms.end(), ms);
  };
  std::printf(
      "one-shot allocations beside %s: %zu, median %.3f ms, p99 %.3f ms, worst %.3f ms; %td over 1 ms, %td "
      "over 3 ms\n",
      beside, waits_ms.size(), waits_ms[waits_ms.size() / 2], waits_ms[waits_ms.size() * 99 / 100],
      waits_ms.back(), over(1), over(3));
}

}  // namespace

int main(int argc, char** argv) {
  util::keep_freed_memory();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
  {
    std::atomic<bool> done{false};
    std::thread renders(render_rounds, rounds, std::ref(done));
    char beside[64];
    std::snprintf(beside, sizeof beside, "%d song renders", rounds);
    time_allocations_until(done, beside);
    renders.join();
  }
  for (const bool give_back : {false, true}) {
    std::atomic<bool> done{false};
    double render_ms = 0;
    std::thread renders(render_songs, passes, give_back, std::ref(done), std::ref(render_ms));
    char beside[96];
    std::snprintf(beside, sizeof beside, "the game's songs rendered %d times%s", passes,
                  give_back ? ", free pages given back after each" : "");
    time_allocations_until(done, beside);
    renders.join();
    std::printf("the game's songs rendered %d times in %.0f ms\n", passes, render_ms);
  }
  const util::GiveBackStats back = util::give_back_stats();
  if (back.count > 0)
    std::printf(
        "free pages given back %llu times, %.2f ms each on average, the longest %.2f ms\n",
        static_cast<unsigned long long>(back.count),
        std::chrono::duration<double, std::milli>(back.total).count() / static_cast<double>(back.count),
        std::chrono::duration<double, std::milli>(back.longest).count());
}
