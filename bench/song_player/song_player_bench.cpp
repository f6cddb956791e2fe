// SongPlayer::update on the game thread while nothing is rendered: the verse of the song set (12 layers,
// eight parameter bindings) playing on the offline output, the parameters changing every call.
#include <benchmark/benchmark.h>

#include <memory>

#include "audio/audio.h"
#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"

namespace {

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
