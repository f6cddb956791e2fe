// SongPlayer::update on the game thread while nothing is rendered: the verse of the song set (12 layers,
// eight parameter bindings) playing on the offline output, the parameters changing every call. And what a
// kill stinger costs: its render (now done in the background, or ahead when a song's chords are known) and
// what the game thread pays to schedule one that is rendered already (a copy kept ready: no render and no
// buffer allocated).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio/audio.h"
#include "music/player/song_player.h"
#include "music/player/stingers.h"
#include "music/render/render.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"

namespace {

std::shared_ptr<const music::track::SongProgram> song_set() {
  std::vector<music::track::Source> sources;
  for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
  auto program = music::track::SongProgram::from_sources("intro.track", sources);
  if (!program) return nullptr;
  return std::make_shared<const music::track::SongProgram>(std::move(*program));
}

// The stinger bank, parsed as the director parses it.
struct Bank {
  music::track::TrackSections sections;
  music::render::DocumentBank bank{sections};
};
std::shared_ptr<Bank> stinger_bank() {
  for (const auto& t : audio::embedded_tracks()) {
    if (t.name != "stingers.track") continue;
    auto document = music::track::TrackDocument::parse_with(t.text, false);
    if (!document) return nullptr;
    auto bank = std::make_shared<Bank>();
    bank->sections = std::move(document->sections);
    return bank;
  }
  return nullptr;
}

void BM_KillStingerRender(benchmark::State& state) {
  auto bank = stinger_bank();
  if (!bank) return state.SkipWithError("no stinger bank");
  const auto layer = music::player::one_motif_layer("kill", "spark", -4);
  const music::track::Tempo tempo{132, 1, 16};
  for (auto _ : state) {
    auto buffer = music::render::render_layer(layer, tempo, bank->bank, std::nullopt);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_KillStingerRender)->Unit(benchmark::kMicrosecond);

void BM_KillStingerScheduledFromTheCache(benchmark::State& state) {
  auto program = song_set();
  auto bank = stinger_bank();
  if (!program || !bank) return state.SkipWithError("the song set or the stinger bank does not load");
  const std::shared_ptr<const music::render::SoundBank> shared(bank, &bank->bank);
  auto sound = music::system::SoundSystem::offline();
  music::system::OfflineOutput out = *sound.offline_output();
  music::player::SongPlayer player;
  if (!player.play(sound, program, "verse")) return state.SkipWithError("verse does not play");
  const music::player::StingerAsk kill{"kill", "spark", -4};
  auto slot = *player.stinger_slot(music::player::Quantize::NextBeat);
  (void)player.schedule_stinger(shared, kill, slot, std::nullopt);  // rendered once, kept
  slot.frame = 0;  // a frame already past: never merged, sent to the next beat
  for (auto _ : state) {
    auto r = player.schedule_stinger(shared, kill, slot, std::nullopt);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    out.pull(64);  // the mixer takes the stinger (and drops those past its 64 at once)
    // A kill or two a second, as the game asks: time for the copies to be made again in the background.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    (void)player.update(sound);
    state.ResumeTiming();
  }
  music::system::collect_retired();
}
BENCHMARK(BM_KillStingerScheduledFromTheCache)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_SongPlayerUpdate(benchmark::State& state) {
  std::vector<music::track::Source> sources;
  for (const auto& t : audio::embedded_tracks()) sources.emplace_back(t.name, t.text);
  auto program = music::track::SongProgram::from_sources("intro.track", sources);
  if (!program) {
    state.SkipWithError(("the song set does not load: " + program.error().message()).c_str());
    return;
  }
  auto shared = std::make_shared<const music::track::SongProgram>(std::move(*program));
  auto sound = music::system::SoundSystem::offline();
  music::player::SongPlayer player;
  if (!player.play(sound, shared, "verse")) {
    state.SkipWithError("verse does not play");
    return;
  }
  float t = 0;
  for (auto _ : state) {
    t += 0.001f;
    auto& params = player.params();
    params["combat"] = t;
    params["fury"] = 0.3f;
    params["risk"] = 0.2f;
    auto r = player.update(sound);
    benchmark::DoNotOptimize(r);
  }
  music::system::collect_retired();
}
BENCHMARK(BM_SongPlayerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
