// lumarel-track check ENTRY [FILE...]
//
// Loads the files as one song graph, the way the game loads its embedded documents, and prints every
// finding: songs naming layers that no document defines (alternates included), jump targets and markers
// that do not resolve, jump-ats at or past their song's end (never taken), layers with alternates placed
// as sub-tracks (only a song's own layers choose among alternates: placed, they are not heard), songs
// past their memory or work budget, cyclic sub-tracks, sub-tracks nested deeper than a layer may render,
// imports whose files were not given, and tempos that are not positive. Any finding makes the exit code
// 1, so the command can guard a composer's commit.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>

#include "commands.h"
#include "load_sources.h"
#include "music/document/imports.h"
#include "music/document/outline.h"
#include "music/render/bank.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/numbers.h"
#include "music/track/program.h"

namespace tools::track {
namespace {

namespace mtrack = music::track;

// "import 'x.track' in file 'entry.track' was not given": imports whose file name is not among the
// sources. Loading skips them silently, as the game does; for a composer they are a missing file.
std::vector<std::string> missing_imports(const LoadedSources& loaded) {
  std::set<std::string> given;
  for (const auto& [name, text] : loaded.sources) given.insert(name);
  std::vector<std::string> out;
  for (const auto& [name, text] : loaded.sources) {
    auto split = music::document::split_document(text);
    if (!split) continue;  // the load reports it
    for (const auto& import : music::document::parse_imports(split->preamble)) {
      const std::string file = std::filesystem::path(import.path).filename().string();
      if (!given.contains(file))
        out.push_back("import '" + import.path + "' in file '" + name + "' was not given");
    }
  }
  return out;
}

// The song's budget error as the player would meet it when it enters the song, without rendering it.
std::optional<std::string> over_budget(const mtrack::SongProgram& program, const mtrack::Song& song,
                                       const std::filesystem::path& base) {
  std::vector<const mtrack::Layer*> layers;
  for (const std::string& name : song.layers)
    if (const mtrack::Layer* layer = program.resolve_layer(name)) layers.push_back(layer);
  if (layers.empty()) return std::nullopt;
  const music::render::DocumentBank bank(program);
  const float length = std::max(music::render::song_length(song, layers, bank), 1e-6f);
  const mtrack::Tempo tempo{std::max(song.tempo.bpm, 1.0f), std::max(song.tempo.ratio, 0.001f), length};
  auto ok = music::render::check_song_budget(layers, tempo, bank, base);
  if (ok) return std::nullopt;
  return ok.error().message();
}

bool positive(float bpm) {
  return std::isfinite(bpm) && bpm > 0.0f;
}

}  // namespace

int run_check(const Args& args) {
  if (args.empty()) {
    std::cerr << "usage: lumarel-track check ENTRY [FILE...]\n";
    return 2;
  }
  auto loaded = load_sources(args[0], Args(args.begin() + 1, args.end()));
  if (!loaded) {
    std::cerr << "lumarel-track: " << loaded.error() << "\n";
    return 2;
  }
  auto program = mtrack::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) {
    std::cerr << "error: " << load_error_text(*loaded, program.error()) << "\n";
    return 1;
  }
  std::size_t findings = 0;
  const auto finding = [&findings](const std::string& text) {
    std::cout << text << "\n";
    ++findings;
  };
  for (const std::string& text : missing_imports(*loaded)) finding(text);
  for (const auto& song : program->document.sections.songs.items) {
    for (const std::string& layer : song.value.layers) {
      if (!program->resolve_layer(layer))
        finding("missing layer: song '" + song.name + "' plays '" + layer + "'");
    }
    if (auto why = over_budget(*program, song.value, std::filesystem::absolute(args[0]).parent_path()))
      finding("over budget: song '" + song.name + "': " + *why);
    for (const auto& [index, names] : song.value.layer_alternates)
      for (const std::string& layer : names)
        if (!program->resolve_layer(layer))
          finding("missing layer: song '" + song.name + "' plays '" + layer + "'");
    if (const std::optional<float> length = program->song_length(song.name)) {
      for (const mtrack::JumpAt& at : song.value.jump_ats) {
        const std::optional<float> beat = at.at.beat_in(song.value.markers);
        if (beat && *beat >= *length)
          finding("jump-at never taken: song '" + song.name + "' jumps to '" + at.jump.target + "' at beat " +
                  mtrack::format_float(*beat) + ", at or past its end at " + mtrack::format_float(*length));
      }
    }
    const auto& tempo = song.value.tempo;
    if (!positive(tempo.bpm) || !positive(tempo.bpm * tempo.ratio)) {
      finding("bad tempo: song '" + song.name + "' runs at " + mtrack::format_float(tempo.bpm) + " to " +
              mtrack::format_float(tempo.bpm * tempo.ratio) + " bpm; a tempo must be above 0");
    }
  }
  for (const std::string& name : program->unresolved_jump_targets())
    finding("unresolved jump target: " + name);
  for (const std::string& text : program->unresolved_jump_markers())
    finding("unresolved jump marker: " + text);
  for (const std::string& name : program->cyclic_subtracks()) finding("cyclic subtrack: " + name);
  for (const std::string& name : program->unmatched_chord_tracks())
    finding("chord track for no song: " + name);
  for (const std::string& name : program->deep_subtracks())
    finding("subtracks nested too deep: layer '" + name + "' places sub-tracks deeper than " +
            std::to_string(mtrack::kMaxSubtrackDepth) + " layers");
  for (const auto& layer : program->document.sections.layers.items)
    for (const mtrack::SubtrackInstance& placed : layer.value.subtrack_instances)
      if (const mtrack::Layer* sub = program->resolve_layer(placed.layer); sub && !sub->alternates.empty())
        finding("alternates not heard: layer '" + placed.layer + "' is placed in '" + layer.name +
                "'; only a song's own layers choose among alternates");
  const auto& sections = program->document.sections;
  std::cout << (findings ? std::to_string(findings) + (findings == 1 ? " finding: " : " findings: ") : "ok: ")
            << sections.songs.items.size() << " songs, " << sections.layers.items.size() << " layers, "
            << sections.sounds.items.size() << " sounds, " << sections.motifs.items.size() << " motifs\n";
  return findings ? 1 : 0;
}

}  // namespace tools::track
