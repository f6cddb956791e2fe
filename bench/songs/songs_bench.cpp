// The game's own songs rendered as the player renders a song before it plays it: each of the fifteen
// songs of the embedded main graph, with every parameter a layer's volume is bound to at 1 (the densest
// state a song is heard in), one benchmark per song.
//
// Goal (2 idle cores): every song in 60 ms of wall time or less. Counters per song: the song's length
// ("song_s"), its real-time factor ("x_realtime", song seconds per second of wall time) and the CPU time
// of all threads together per render ("cpu_ms_all_threads"): on a shared machine the wall time says
// little, while the summed CPU time divided by the core count bounds the wall time of an idle machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/main_graph.h"
#include "music/player/song_player.h"
#include "music/track/program.h"
#include "util/memory.h"

namespace {

using namespace music;

const track::SongProgram* main_graph() {
  static const std::unique_ptr<const track::SongProgram> program = [] {
    std::vector<track::Source> sources;
    for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
    auto loaded = track::SongProgram::from_sources(audio::kMainGraphEntry, sources);
    return loaded ? std::make_unique<const track::SongProgram>(std::move(*loaded)) : nullptr;
  }();
  return program.get();
}

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_Song(benchmark::State& state, const char* name) {
  util::keep_freed_memory();  // as the game does
  const track::SongProgram* program = main_graph();
  const track::Song* song = program ? program->resolve_song(name) : nullptr;
  if (!song) {
    state.SkipWithError("the main graph does not load or lacks the song");
    return;
  }
  render::Params params;
  for (const std::string& layer_name : song->layers) {
    const track::Layer* layer = program->resolve_layer(layer_name);
    if (layer && layer->volume_binding) params[layer->volume_binding->param] = 1.0f;
  }
  double song_seconds = 0.0;
  double wall = 0.0;
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto rendered = player::render_song_layers(*program, name, params);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!rendered) {
      state.SkipWithError(("the song does not render: " + rendered.error().message()).c_str());
      return;
    }
    song_seconds = rendered->seconds;
    benchmark::DoNotOptimize(rendered);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["song_s"] = song_seconds;
  state.counters["x_realtime"] = song_seconds * iterations / wall;
  state.counters["cpu_ms_all_threads"] = (process_cpu_seconds() - cpu_before) * 1000.0 / iterations;
}

const bool kRegistered = [] {
  for (const char* name : audio::kMainGraphSongs) {
    benchmark::RegisterBenchmark((std::string("BM_Song/") + name).c_str(), BM_Song, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
