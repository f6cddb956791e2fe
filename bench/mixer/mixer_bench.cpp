// The mixer on the audio thread: 12 looping layers and 4 stingers, one of them sung (the layers duck
// under it), one second of audio per iteration.
// "x_realtime" is how many times faster than real time it mixes on one core (100 / x_realtime = % of a core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "music/mixer/master_mix.h"
#include "music/system/retire.h"
#include "util/denormals.h"
#include "util/sample_rate.h"

namespace {

using namespace music::mixer;

std::vector<float> tone(std::size_t frames, float hz) {
  std::vector<float> b(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    b[2 * i] = b[2 * i + 1] = 0.05f * std::sin(6.2831853f * hz * i / util::kSampleRate);
  return b;
}

void BM_MixerTwelveLayersFourStingers(benchmark::State& state) {
  util::ScopedFlushDenormals flush;
  std::vector<MixerLayer> layers;
  std::vector<float> volumes;
  for (int i = 0; i < 12; ++i) {
    layers.emplace_back(tone(88200 + 441 * i, 110.0f * (i + 1)), true, 0, 0);
    volumes.push_back(0.5f + 0.04f * i);
  }
  auto shared = SharedMix::make(volumes, 0.8f);
  auto [stingers, stinger_rx] = music::system::channel<PendingStinger>();
  auto [followers, follower_rx] = music::system::channel<std::unique_ptr<MasterMix>>();
  MasterMix mix(std::move(layers), shared, 0, SongLoop{0, 88200 * 4}, std::nullopt, std::move(stinger_rx),
                std::move(follower_rx));
  std::vector<float> block(1024 * 2);
  for (auto _ : state) {
    state.PauseTiming();
    std::uint64_t now = shared->position_frames();
    for (int k = 0; k < 4; ++k)
      stingers.send(
          {std::make_unique<std::vector<float>>(tone(30000, 880.0f)), now + 5000 * k, k == 0 ? 30000u : 0u});
    music::system::collect_retired();
    state.ResumeTiming();
    for (int n = 0; n < util::kSampleRate / 1024 + 1; ++n) {
      shared->set_layer_volume(static_cast<std::size_t>(n % 12), 0.3f + 0.01f * (n % 7));
      benchmark::DoNotOptimize(mix.read(block));
    }
  }
  // Seconds of audio mixed per second of CPU; the share of one core is 100 / this, in percent.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * ((util::kSampleRate / 1024 + 1) * 1024) / util::kSampleRate,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixerTwelveLayersFourStingers)->Unit(benchmark::kMillisecond);

}  // namespace
