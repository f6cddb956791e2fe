// The song budgets against the game's own songs: for every song of the main graph, the pause and the menu
// loop, the estimated bytes and synthesis work of rendering it (what the budget checks) beside what the
// render really holds and the CPU time it really takes. Prints one row per song and the largest share
// of each budget, which is the margin the limits of track/limits.h leave the song set; the counters
// "largest_bytes_share" and "largest_work_share" are those shares (1 = at the limit).
//
// Also a calibration of the work unit: "stage_frames_per_cpu_ms" over the song set says how much work
// one millisecond of one core renders, so a budget of W stage-frames is about W / that ms on one core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "music/render/bank.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/program.h"

namespace {

using namespace music;

double process_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6) *
         1e3;
}

void BM_SongSetBudget(benchmark::State& state) {
  std::vector<track::Source> sources;
  for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
  double largest_bytes = 0.0, largest_work = 0.0, all_work = 0.0, all_cpu = 0.0;
  for (auto _ : state) {
    std::printf("%-14s %10s %10s %12s %9s\n", "song", "est MB", "held MB", "est work", "cpu ms");
    for (const char* entry : {"intro.track", "pause.track", "menu.track"}) {
      auto program = track::SongProgram::from_sources(entry, sources);
      if (!program) {
        state.SkipWithError("the song set does not load");
        return;
      }
      const render::DocumentBank bank(*program);
      for (const auto& song : program->document.sections.songs.items) {
        std::vector<const track::Layer*> layers;
        for (const std::string& name : song.value.layers)
          if (const track::Layer* layer = program->resolve_layer(name)) layers.push_back(layer);
        if (layers.empty()) continue;
        render::Params params;
        for (const track::Layer* layer : layers)
          if (layer->volume_binding) params[layer->volume_binding->param] = 1.0f;
        const float length = std::max(render::song_length(song.value, layers, bank), 1e-6f);
        const track::Tempo tempo{std::max(song.value.tempo.bpm, 1.0f),
                                 std::max(song.value.tempo.ratio, 0.001f), length};
        render::RenderCost cost;
        for (const track::Layer* layer : layers) {
          const render::RenderCost c = render::estimate_layer_cost(*layer, tempo, bank, std::nullopt, params);
          cost.bytes += c.bytes;
          cost.work += c.work;
        }
        const double before = process_cpu_ms();
        auto buffers = render::render_layers_threaded(layers, bank, std::nullopt, false, tempo, params);
        const double cpu = process_cpu_ms() - before;
        double held = 0.0;
        if (buffers)
          for (const auto& b : *buffers)
            if (b) held += static_cast<double>(b->size() * sizeof(float));
        std::printf("%-14s %10.1f %10.1f %12.3g %9.1f%s\n", song.name.c_str(), cost.bytes / 1e6, held / 1e6,
                    cost.work, cpu, buffers ? "" : "  (failed)");
        largest_bytes = std::max(largest_bytes, cost.bytes);
        largest_work = std::max(largest_work, cost.work);
        all_work += cost.work;
        all_cpu += cpu;
      }
    }
  }
  state.counters["largest_bytes_share"] = largest_bytes / static_cast<double>(track::kMaxSongBytes);
  state.counters["largest_work_share"] = largest_work / track::kMaxSongWork;
  state.counters["stage_frames_per_cpu_ms"] = all_work / std::max(all_cpu, 1e-3);
}

BENCHMARK(BM_SongSetBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
