// Parsing and merging a song graph the size of the game's main graph: 18 documents, about 150
// layers of a few dozen notes each, three instrument palettes imported with aliases. The game does
// this on the main thread at every run start; the goal is well under 2 ms.
#include <benchmark/benchmark.h>

// GCC 12 reports a false -Wrestrict on "literal" + std::string (GCC bug 105329); the text building
// below is full of those.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "music/track/track.h"

namespace {

using music::track::Source;

const char* const kInstruments[] = {"kick", "hat", "bass", "pad", "pluck", "lead", "stab", "spark", "drone"};

std::string palette(const std::string& song, int act) {
  std::string text = "# Meta\n\n@title Lumarel \u2014 Sounds " + std::to_string(act) + "\n\n# Songs\n\n## " +
                     song + "\n@tempo 132\n\n# Sounds\n";
  for (const char* name : kInstruments) {
    text += "\n## ";
    text += name;
    text +=
        "\nsaw 0.6\nsquare 0.4\nsine@2 0.05\n@attack 0.004\n@decay 0.2\n@release 0.1\n@vibrato 5.5 0.15\n"
        "@volume 0.5\n";
  }
  return text;
}

// A song document with `layers` layers of `notes` notes, importing the palette of its act.
std::string song_document(const std::string& song, int act, int layers, int notes, const std::string& next) {
  const std::string prefix = act == 1 ? "" : "a" + std::to_string(act) + "::";
  std::string text;
  if (act > 1) text += "@import sounds" + std::to_string(act) + ".track as a" + std::to_string(act) + "\n";
  text += "\n# Meta\n\n@title Lumarel \u2014 " + song + "\n\n## Description\n\nGenerated.\n\n# Songs\n\n## " +
          song + "\n@tempo 132\n@length 16\n@signature 4\n@param combat 0\n@param fury 0\n@param risk 0\n";
  for (int l = 0; l < layers; ++l) text += "@layer " + song + "_L" + std::to_string(l) + "\n";
  text += "@jump " + next + " if fury > 0.6\n@jump " + song + " 8 if plays >= 3\n@jump " + next +
          "\n\n# Layers\n";
  char line[160];
  for (int l = 0; l < layers; ++l) {
    text += "\n## " + song + "_L" + std::to_string(l) +
            "\n@loop 16 @volume param combat 0.8\n@effect lowpass 1800\n";
    for (int n = 0; n < notes; ++n) {
      const char* sound = kInstruments[(l + n) % 9];
      std::snprintf(line, sizeof line, "%s%s %.2f %d %.2f%s\n", prefix.c_str(), sound, n * 0.5,
                    (n * 7) % 24 - 12, 0.25 + (n % 3) * 0.25, n % 5 == 0 ? " volume 0.8 glide 2" : "");
      text += line;
      if (n % 8 == 7) text += "  volume 0 0, 0.2 1, 1 0.6\n";
    }
    text += "motif " + song + "_m 0 " + prefix + "pluck\nmotif " + song + "_m 8 " + prefix +
            "pluck transpose 5\n";
  }
  text += "\n# Motifs\n\n## " + song + "_m\n0 0 0.5\n0.5 3 0.5\n1 7 0.5 arpeggio 0 3 7 rate 14\n1.5 12 0.5\n";
  text += "\n# Subtitles\n\n## " + song + "\n0 " + song + "\n";
  return text;
}

// 15 song documents and three palettes; intro imports every one of them.
std::vector<Source> main_graph(int* layer_count, int* note_count) {
  std::vector<Source> sources;
  const char* songs[] = {"intro", "verse", "rush",  "wire",   "bridge", "boss",  "victory", "verse2",
                         "rush2", "wire2", "boss2", "verse3", "rush3",  "wire3", "boss3"};
  // The song set's layer counts, two more per song for headroom: about 150 layers in all.
  const int layer_counts[] = {5, 14, 9, 10, 7, 9, 8, 14, 9, 10, 9, 14, 9, 10, 9};
  *layer_count = *note_count = 0;
  std::string intro_imports = "@import sounds.track\n";
  for (int i = 1; i < 15; ++i) intro_imports += "@import " + std::string(songs[i]) + ".track\n";
  for (int i = 0; i < 15; ++i) {
    const std::string name = songs[i];
    const int act = name.back() == '2' ? 2 : name.back() == '3' ? 3 : 1;
    const int notes = 36;
    std::string text = song_document(name, act, layer_counts[i], notes, i + 1 < 15 ? songs[i + 1] : "verse");
    if (i == 0) text = intro_imports + text;
    sources.emplace_back(name + ".track", std::move(text));
    *layer_count += layer_counts[i];
    *note_count += layer_counts[i] * notes;
  }
  sources.emplace_back("sounds.track", palette("sounds", 1));
  sources.emplace_back("sounds2.track", palette("sounds2", 2));
  sources.emplace_back("sounds3.track", palette("sounds3", 3));
  return sources;
}

void BM_LoadMainGraph(benchmark::State& state) {
  int layers = 0, notes = 0;
  const std::vector<Source> sources = main_graph(&layers, &notes);
  std::size_t bytes = 0;
  for (const Source& source : sources) bytes += source.second.size();
  {
    auto program = music::track::SongProgram::from_sources("intro.track", sources);
    if (!program) {
      state.SkipWithError(program.error().message().c_str());
      return;
    }
    if (program->document.sections.layers.items.size() != static_cast<std::size_t>(layers) ||
        !program->resolve_sound("a3::kick")) {
      state.SkipWithError("the generated graph did not merge as expected");
      return;
    }
  }
  for (auto _ : state) {
    auto program = music::track::SongProgram::from_sources("intro.track", sources);
    benchmark::DoNotOptimize(program);
  }
  state.counters["documents"] = static_cast<double>(sources.size());
  state.counters["layers"] = layers;
  state.counters["notes"] = notes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LoadMainGraph)->Unit(benchmark::kMillisecond);

void BM_WriteMainGraph(benchmark::State& state) {
  int layers = 0, notes = 0;
  auto program = music::track::SongProgram::from_sources("intro.track", main_graph(&layers, &notes));
  if (!program) {
    state.SkipWithError(program.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    std::string text = program->document.to_text();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteMainGraph)->Unit(benchmark::kMillisecond);

}  // namespace
