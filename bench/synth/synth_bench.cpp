// Synthesis speed: one voice, a whole dense song rendered on all layers in parallel, a sung phrase.
//
// Goals (2-core machine): a voice of 3 harmonics with vibrato and filter at 20 million samples per
// second or more on one core; the dense 12-layer song (16 beats at 132 bpm) in under 120 ms wall, more
// than 60 times real time; one sung taunt of 8 syllables (about 5 s) in under 50 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "music/render/bank.h"
#include "music/render/render.h"
#include "music/synth/tables.h"
#include "music/synth/voice.h"
#include "music/track/sections.h"
#include "speech/phrase.h"
#include "util/denormals.h"

namespace {

using namespace music;

track::Sound three_harmonics() {
  track::Sound s;
  s.harmonics = {{"saw", 1.0f, 0.3f, 0.0f}, {"triangle", 1.0f, 0.4f, 0.0f}, {"sine", 2.0f, 0.1f, 0.0f}};
  s.envelope.attack = {0.01f, track::Curve::ease()};
  s.envelope.decay = {0.2f, track::Curve::ease()};
  s.envelope.release = {0.3f, track::Curve::ease()};
  s.vibrato = {4.5f, 0.06f, ""};
  s.filter = {2400.0f, 0.0f, 0.0f, track::Curve::ease()};
  s.volume = 0.8f;
  return s;
}

void BM_VoiceSamples(benchmark::State& state) {
  util::ScopedFlushDenormals flush;
  const track::Sound sound = three_harmonics();
  synth::NoWaves none;
  const auto tables = *synth::resolve_waves(none, sound);
  const auto lfo = *synth::lfo_tables(none, sound);
  std::vector<float> out(4096);
  std::int64_t samples = 0;
  for (auto _ : state) {
    auto voice =
        synth::Voice::make(sound, 220.0f, 1.0f).with_tables(tables).with_lfo_tables(lfo.vibrato, lfo.tremolo);
    while (std::size_t got = voice.fill(out)) {
      samples += static_cast<std::int64_t>(got);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(samples);
  state.counters["Msamples/s"] =
      benchmark::Counter(static_cast<double>(samples) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceSamples)->Unit(benchmark::kMillisecond);

// A song as dense as the game's verse: 12 layers over 16 beats at 132 bpm, about 8 voices sounding at
// once, 2 to 3 harmonics each, a reverb on three layers and an echo on three others.
struct DenseSong {
  track::TrackSections sections;
  std::vector<track::Layer> layers;
  track::Tempo tempo{132.0f, 1.0f, 16.0f};

  DenseSong() {
    track::Sound pad = three_harmonics();
    pad.envelope.attack = {0.3f, track::Curve::ease()};
    pad.envelope.release = {0.8f, track::Curve::ease()};
    track::Sound pluck;
    pluck.harmonics = {{"hard_square", 1.0f, 0.5f, 0.25f}, {"sine", 2.0f, 0.1f, 0.0f}};
    pluck.envelope.decay = {0.2f, track::Curve::ease()};
    pluck.envelope.release = {0.1f, track::Curve::linear()};
    pluck.detune = 0.05f;
    track::Sound bass;
    bass.harmonics = {{"saw", 1.0f, 0.6f, 0.0f}, {"sine", 0.5f, 0.5f, 0.0f}};
    bass.filter = {600.0f, 1200.0f, 0.15f, track::Curve::ease()};
    bass.envelope.release = {0.05f, track::Curve::linear()};
    sections.sounds.items.push_back({"pad", pad, {}});
    sections.sounds.items.push_back({"pluck", pluck, {}});
    sections.sounds.items.push_back({"bass", bass, {}});

    for (int i = 0; i < 12; ++i) {
      track::Layer layer;
      layer.name = "layer" + std::to_string(i);
      layer.loop = 16.0f;
      layer.pan = static_cast<float>(i % 5) * 0.4f - 0.8f;
      // Four pad layers of 4-beat notes, four of 1-beat plucks and four of 2-beat bass notes: with
      // release tails, about 8 voices sound at any moment.
      const char* sound = i < 4 ? "pad" : i < 8 ? "pluck" : "bass";
      const float length = i < 4 ? 4.0f : i < 8 ? 1.0f : 2.0f;
      const float step = i < 4 ? 4.0f : i < 8 ? 2.0f : 4.0f;
      for (float beat = 0.0f; beat < 16.0f; beat += step) {
        layer.notes.push_back(
            track::Note::plain(sound, beat + (i % 4) * 0.25f, static_cast<float>(i * 3 % 12 - 12), length));
      }
      if (i % 4 == 0) layer.effects.push_back(track::Reverb{0.7f, 0.6f, 0.3f, 0.02f});
      if (i % 4 == 1) layer.effects.push_back(track::Echo{0.34f, 0.4f, 0.25f});
      layers.push_back(layer);
    }
  }
};

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_DenseSongAllLayers(benchmark::State& state) {
  DenseSong song;
  render::DocumentBank bank(song.sections);
  std::vector<const track::Layer*> layers;
  for (const auto& l : song.layers) layers.push_back(&l);
  // CPU time of all threads together: on a shared machine the wall time says little, while the
  // summed CPU time divided by the core count bounds the wall time of an idle machine.
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    auto buffers = render::render_layers_threaded(layers, bank, std::nullopt, true, song.tempo);
    benchmark::DoNotOptimize(buffers);
  }
  state.counters["cpu_ms_all_threads"] =
      (process_cpu_seconds() - cpu_before) * 1000.0 / static_cast<double>(state.iterations());
  const double song_seconds = song.tempo.seconds_at(16.0);
  state.counters["x_realtime"] =
      benchmark::Counter(song_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DenseSongAllLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SungTaunt(benchmark::State& state) {
  speech::Phrase phrase;
  const char* syllables[] = {"tern", "ba", "ka", "ju", "ar", "no", "mi", "lon"};
  double start = 0.0;
  for (int i = 0; i < 8; ++i) {
    speech::PhraseNote note;
    note.start = start;
    note.length = 0.6;
    note.frequency = 220.0f * std::pow(2.0f, static_cast<float>(i % 3) / 12.0f);
    note.text = syllables[i];
    note.bound = i > 0;
    phrase.notes.push_back(note);
    start += 0.62;
  }
  speech::VoiceSettings settings;
  settings.preset = "ghost";
  for (auto _ : state) {
    auto clip = speech::render_phrase("ghost", settings, phrase, 0);
    benchmark::DoNotOptimize(clip);
  }
}
BENCHMARK(BM_SungTaunt)->Unit(benchmark::kMillisecond);

}  // namespace
