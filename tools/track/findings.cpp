/*
 * Collects the problems of a program that loaded, as a flat list of messages with the names they
 * concern. find_problems first compares the import lines with the sources given, then passes over
 * the songs several times, and ends with the sub-track, chord and alternates checks. These append
 * to one vector, so the order of the passes is the order of the output, and moving a block changes
 * what the user reads. A finding does not end the search: one song can be over budget, lack a
 * layer and have a bad tempo at once.
 */
#include "findings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "music/document/imports.h"
#include "music/document/outline.h"
#include "music/render/bank.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "music/track/numbers.h"

namespace tools::track {
namespace {

namespace mtrack = music::track;

// The song's budget error as the player would meet it when it enters the song, without rendering it.
std::optional<std::string> over_budget(const mtrack::SongProgram& program, const mtrack::Song& song,
                                       const std::filesystem::path& base) {
  // Names that resolve to no layer are left out here, because find_problems reports them itself;
  // the budget is then checked on the layers that do exist.
  std::vector<const mtrack::Layer*> layers;
  for (const std::string& name : song.layers)
    if (const mtrack::Layer* layer = program.resolve_layer(name)) layers.push_back(layer);
  if (layers.empty()) return std::nullopt;
  const music::render::DocumentBank bank(program);
  // The floors keep zero and negative values out of the budget check. A song at 0 bpm is checked
  // as if it ran at 1 bpm, and its tempo is reported separately as BadTempo.
  const float length = std::max(music::render::song_length(song, layers, bank), 1e-6f);
  const mtrack::Tempo tempo{std::max(song.tempo.bpm, 1.0f), std::max(song.tempo.ratio, 0.001f), length};
  auto ok = music::render::check_song_budget(layers, tempo, bank, base);
  if (ok) return std::nullopt;
  return ok.error().message();
}

// Infinity and NaN are refused as well as zero and negative values, so a product of bpm and ratio
// that overflows a float counts as a bad tempo.
bool positive(float bpm) {
  return std::isfinite(bpm) && bpm > 0.0f;
}

}  // namespace

std::vector<Finding> find_problems(const LoadedSources& loaded, const mtrack::SongProgram& program,
                                   const std::filesystem::path& base) {
  std::vector<Finding> out;
  // Imports whose file name is not among the sources. Loading skips them silently, as the game does; for a
  // composer they are a missing file.
  std::set<std::string> given;
  // load_sources keys each source by its file name without directories, which is why an import's
  // path is cut down the same way before the lookup: 'lib/drums.track' is found if 'drums.track'
  // was given.
  for (const auto& [name, text] : loaded.sources) given.insert(name);
  for (const auto& [name, text] : loaded.sources) {
    auto split = music::document::split_document(text);
    if (!split) continue;  // the load reports it
    for (const auto& import : music::document::parse_imports(split->preamble)) {
      const std::string file = std::filesystem::path(import.path).filename().string();
      if (!given.contains(file))
        out.push_back({Finding::Kind::MissingImport,
                       "import '" + import.path + "' in file '" + name + "' was not given",
                       {},
                       import.path,
                       name});
    }
  }
  const auto& songs = program.document.sections.songs.items;
  for (const auto& song : songs) {
    for (const std::string& layer : song.value.layers) {
      // Each mention counts, so a layer listed twice and defined nowhere gives two findings.
      if (!program.resolve_layer(layer))
        out.push_back({Finding::Kind::MissingLayer,
                       "missing layer: song '" + song.name + "' plays '" + layer + "'",
                       song.name,
                       layer,
                       {}});
    }
    if (auto why = over_budget(program, song.value, base))
      out.push_back(
          {Finding::Kind::OverBudget, "over budget: song '" + song.name + "': " + *why, song.name, {}, {}});
    // Alternates get the same kind and wording as the song's own layers; the index they are filed
    // under does not appear in the message.
    for (const auto& [index, names] : song.value.layer_alternates)
      for (const std::string& layer : names)
        if (!program.resolve_layer(layer))
          out.push_back({Finding::Kind::MissingLayer,
                         "missing layer: song '" + song.name + "' plays '" + layer + "'",
                         song.name,
                         layer,
                         {}});
    // A song without a known length has no end to compare with, so its jump-ats are skipped here.
    if (const std::optional<float> length = program.song_length(song.name)) {
      for (const mtrack::JumpAt& at : song.value.jump_ats) {
        // A marker the song lacks gives no beat and is left to the UnresolvedMarker pass below.
        // The end itself is already too late: in a song of 16 beats, a jump-at on beat 16 is
        // reported and one on beat 15.5 is not.
        const std::optional<float> beat = at.at.beat_in(song.value.markers);
        if (beat && *beat >= *length)
          out.push_back({Finding::Kind::JumpAtNeverTaken,
                         "jump-at never taken: song '" + song.name + "' jumps to '" + at.jump.target +
                             "' at beat " + mtrack::format_float(*beat) + ", at or past its end at " +
                             mtrack::format_float(*length),
                         song.name,
                         at.jump.target,
                         {}});
      }
    }
    const auto& tempo = song.value.tempo;
    // The tempo runs from bpm to bpm times ratio, and both ends must be positive: 120 bpm with a
    // ratio of 0 passes the first test and fails the second.
    if (!positive(tempo.bpm) || !positive(tempo.bpm * tempo.ratio)) {
      out.push_back({Finding::Kind::BadTempo,
                     "bad tempo: song '" + song.name + "' runs at " + mtrack::format_float(tempo.bpm) +
                         " to " + mtrack::format_float(tempo.bpm * tempo.ratio) +
                         " bpm; a tempo must be above 0",
                     song.name,
                     {},
                     {}});
    }
  }
  // Jump targets have a loop of their own so that they come after the findings of every song
  // above, not between them.
  for (const auto& song : songs) {
    auto target = [&](const mtrack::Jump& jump) {
      if (!program.resolve_song(jump.target))
        out.push_back({Finding::Kind::UnresolvedTarget,
                       "unresolved jump target: " + jump.target,
                       song.name,
                       jump.target,
                       {}});
    };
    for (const auto& jump : song.value.jumps) target(jump);
    for (const auto& jump_at : song.value.jump_ats) target(jump_at.jump);
  }
  for (const auto& song : songs) {
    for (const auto& jump_at : song.value.jump_ats) {
      // The beat test must come before std::get, which throws if the value does not hold a string.
      // Past this line the position is a marker name that the song's markers do not contain.
      if (jump_at.at.is_beat() || jump_at.at.beat_in(song.value.markers)) continue;
      const std::string marker = std::get<std::string>(jump_at.at.value);
      out.push_back({Finding::Kind::UnresolvedMarker,
                     "unresolved jump marker: " + song.name + "::" + marker,
                     song.name,
                     marker,
                     {}});
    }
  }
  for (const std::string& name : program.cyclic_subtracks())
    out.push_back({Finding::Kind::CyclicSubtrack, "cyclic subtrack: " + name, {}, name, {}});
  for (const std::string& name : program.unmatched_chord_tracks())
    out.push_back({Finding::Kind::UnmatchedChords, "chord track for no song: " + name, {}, name, {}});
  for (const std::string& name : program.deep_subtracks())
    out.push_back({Finding::Kind::DeepSubtracks,
                   "subtracks nested too deep: layer '" + name + "' places sub-tracks deeper than " +
                       std::to_string(mtrack::kMaxSubtrackDepth) + " layers",
                   {},
                   name,
                   {}});
  // A placement whose layer does not resolve gives a null pointer and is passed over. Placing the
  // same layer twice in one parent gives two findings.
  for (const auto& layer : program.document.sections.layers.items)
    for (const mtrack::SubtrackInstance& placed : layer.value.subtrack_instances)
      if (const mtrack::Layer* sub = program.resolve_layer(placed.layer); sub && !sub->alternates.empty())
        out.push_back({Finding::Kind::AlternatesNotHeard,
                       "alternates not heard: layer '" + placed.layer + "' is placed in '" + layer.name +
                           "'; only a song's own layers choose among alternates",
                       layer.name,
                       placed.layer,
                       {}});
  return out;
}

}  // namespace tools::track
