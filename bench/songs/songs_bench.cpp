// The game's own songs rendered as the player renders a song before it plays it: each of the fifteen
// songs of the embedded main graph, with every parameter a layer's volume is bound to at 1 (the densest
// state a song is heard in), one benchmark per song.
//
// Also what the preparation thread renders for a hand-over on a bar line ("BM_HandOver/from>to@beat": the
// next song and the outgoing song's tail from that line on), and the passes of a song whose passes differ
// ("BM_Pass/verse": the verse with its pulse layer's bars as alternates, each pass rendered anew as the
// player does), and the end of a pass of each song of the set whose passes differ ("BM_PassSeam/song": its
// next pass with the tail of the one that ends).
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

// The parameters at which every bound layer of `song` plays (at 1).
render::Params all_bound_at_one(const track::SongProgram& program, const track::Song& song) {
  render::Params params;
  for (const std::string& layer_name : song.layers) {
    const track::Layer* layer = program.resolve_layer(layer_name);
    if (layer && layer->volume_binding) params[layer->volume_binding->param] = 1.0f;
  }
  return params;
}

void BM_HandOver(benchmark::State& state, const char* from, const char* to, float beat) {
  util::keep_freed_memory();
  const track::SongProgram* program = main_graph();
  const track::Song* song = program ? program->resolve_song(from) : nullptr;
  auto setup =
      program ? player::setup_song(*program, from) : util::fail(render::PlayerError::unknown_song(from));
  if (!song || !setup) {
    state.SkipWithError("the main graph does not load or lacks the song");
    return;
  }
  const render::Params params = all_bound_at_one(*program, *song);
  player::HandOverLine line{from,
                            setup->tempo.bpm,
                            0.0f,
                            {},
                            player::frames_at(setup->tempo.curve(), beat),
                            std::vector<float>(setup->layers.size(), 1.0f)};
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto prepared = player::prepare_song(*program, to, 0.0f, std::nullopt, params, true, std::nullopt, line);
    if (!prepared) {
      state.SkipWithError(("the hand-over does not render: " + prepared.error().message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["cpu_ms_all_threads"] =
      (process_cpu_seconds() - cpu_before) * 1000.0 / static_cast<double>(state.iterations());
}

// What the preparation thread renders at the end of a pass of a song whose passes differ: its next pass,
// and the tail of the pass that ends in place of the next one's own folded tail (for the layers that differ).
void BM_PassSeam(benchmark::State& state, const char* name) {
  util::keep_freed_memory();
  const track::SongProgram* program = main_graph();
  const track::Song* song = program ? program->resolve_song(name) : nullptr;
  if (!song || !player::passes_differ(*program, *song)) {
    state.SkipWithError("the song is missing or its passes are all alike");
    return;
  }
  const render::Params params = all_bound_at_one(*program, *song);
  const player::PassPlan first = player::sequence_pass(*program, *song, 0);
  const player::PassPlan second = player::sequence_pass(*program, *song, 1);
  auto setup = player::setup_song(*program, name, 0.0f, std::nullopt, first);
  if (!setup) {
    state.SkipWithError("the song does not set up");
    return;
  }
  player::HandOverLine seam{name,  setup->tempo.bpm, 0.0f,
                            first, setup->end_frame, std::vector<float>(setup->layers.size(), 1.0f),
                            true};
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto prepared =
        player::prepare_song(*program, name, 0.0f, std::nullopt, params, true, std::nullopt, seam, second);
    if (!prepared) {
      state.SkipWithError(("the pass does not render: " + prepared.error().message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["cpu_ms_all_threads"] =
      (process_cpu_seconds() - cpu_before) * 1000.0 / static_cast<double>(state.iterations());
}

// The verse of the song set with the four bars of its pulse layer each made a group of two options (the
// bar's motif, or the next bar's), chosen in sequence: every pass renders anew.
void BM_Pass(benchmark::State& state) {
  util::keep_freed_memory();
  const track::SongProgram* graph = main_graph();
  if (!graph) {
    state.SkipWithError("the main graph does not load");
    return;
  }
  track::SongProgram program = *graph;
  track::Layer* pulse = nullptr;
  for (auto& item : program.document.sections.layers.items)
    if (item.name == "verse_Pulse") pulse = &item.value;
  if (!pulse || pulse->motif_instances.size() < 2) {
    state.SkipWithError("the verse has no pulse layer of motifs");
    return;
  }
  const std::vector<track::MotifInstance> bars = pulse->motif_instances;
  pulse->motif_instances.clear();
  for (std::size_t b = 0; b < bars.size(); ++b) {
    track::Layer same, next;
    same.motif_instances.push_back(bars[b]);
    next.motif_instances.push_back(bars[b]);
    next.motif_instances.back().motif = bars[(b + 1) % bars.size()].motif;
    pulse->alternates.push_back({same, next});
  }
  const render::Params params = all_bound_at_one(program, *program.resolve_song("verse"));
  std::size_t pass = 0;
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    player::PassPlan plan;
    plan.layers.assign(program.resolve_song("verse")->layers.size(), 0);
    plan.groups.assign(plan.layers.size(), std::vector<std::size_t>(bars.size(), pass++ % 2));
    auto prepared = player::prepare_song(program, "verse", 0.0f, std::nullopt, params, true, std::nullopt,
                                         std::nullopt, plan);
    if (!prepared) {
      state.SkipWithError(("the pass does not render: " + prepared.error().message()).c_str());
      return;
    }
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["cpu_ms_all_threads"] =
      (process_cpu_seconds() - cpu_before) * 1000.0 / static_cast<double>(state.iterations());
}

const bool kRegistered = [] {
  struct HandOver {
    const char* from;
    const char* to;
    float beat;
  };
  for (const HandOver& h : {HandOver{"verse", "rush", 8}, HandOver{"verse", "boss", 12},
                            HandOver{"bridge", "boss3", 4}, HandOver{"wire", "boss", 28}})
    benchmark::RegisterBenchmark(
        (std::string("BM_HandOver/") + h.from + ">" + h.to + "@" + std::to_string(static_cast<int>(h.beat)))
            .c_str(),
        BM_HandOver, h.from, h.to, h.beat)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RegisterBenchmark("BM_Pass/verse", BM_Pass)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const char* name : audio::kMainGraphSongs) {
    const track::SongProgram* program = main_graph();
    const track::Song* song = program ? program->resolve_song(name) : nullptr;
    if (!song || !player::passes_differ(*program, *song)) continue;
    benchmark::RegisterBenchmark((std::string("BM_PassSeam/") + name).c_str(), BM_PassSeam, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const char* name : audio::kMainGraphSongs) {
    benchmark::RegisterBenchmark((std::string("BM_Song/") + name).c_str(), BM_Song, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
