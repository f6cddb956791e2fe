// How long the game thread waits for the allocator while song layers render beside it.
//
// The render workers reserve and fill fresh layer buffers of megabytes (synth::reserve_samples) and grow
// the heap for them; the game thread meanwhile allocates what a one-shot sound needs, a few dozen blocks of
// kilobytes, as it does every frame of a fight. Both share the allocator's arenas (util/memory.h), so a
// worker that holds one while the kernel makes it wait shows here as a slow allocation on the game thread.
// Not a google benchmark: one run that prints the figures.
//
//   bench_alloc_beside_renders [rounds]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "music/render/render_pool.h"
#include "music/synth/large_buffer.h"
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

}  // namespace

int main(int argc, char** argv) {
  util::keep_freed_memory();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  std::atomic<bool> done{false};
  std::thread renders(render_rounds, rounds, std::ref(done));

  std::vector<double> waits_ms;
  while (!done) {
    const auto start = Clock::now();
    std::vector<std::unique_ptr<std::vector<float>>> voice;
    for (std::size_t i = 0; i < 32; ++i)
      voice.push_back(std::make_unique<std::vector<float>>(1024 + 512 * i, 0.5f));
    voice.clear();
    waits_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  renders.join();

  std::sort(waits_ms.begin(), waits_ms.end());
  const auto over = [&](double ms) {
    return waits_ms.end() - std::upper_bound(waits_ms.begin(), waits_ms.end(), ms);
  };
  std::printf(
      "one-shot allocations beside %d song renders: %zu, median %.3f ms, p99 %.3f ms, worst %.3f ms; %td "
      "over 1 ms, %td over 3 ms\n",
      rounds, waits_ms.size(), waits_ms[waits_ms.size() / 2], waits_ms[waits_ms.size() * 99 / 100],
      waits_ms.back(), over(1), over(3));
}
