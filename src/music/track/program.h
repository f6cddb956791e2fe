// SongProgram: the merged, read-only song graph: the entry document plus everything it imports,
// every name resolvable by exact lookup, and one entry song.
//
// Loading:   auto program = SongProgram::from_sources("intro.track", {{"intro.track", text}, ...});
// Threads:   immutable once built; share it as std::shared_ptr<const SongProgram>.
// Lookups:   linear scans for the first item of that exact name; nullptr when there is none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "music/document/error.h"
#include "music/track/sections.h"
#include "util/result.h"

namespace music::track {

// A named source text: (file name, text).
using Source = std::pair<std::string, std::string>;

struct SongProgram {
  TrackDocument document;                     // the merged document
  std::string entry;                          // name of the entry song
  std::optional<std::filesystem::path> base;  // directory of the entry document; absent from memory

  // Loads `entry` (a file name) and its imports from the given sources, matched by the final file
  // name of each import path. A later source of the same name replaces an earlier one. Imports that
  // are not among the sources are skipped.
  static util::Result<SongProgram, document::ParseError> from_sources(std::string_view entry,
                                                                      const std::vector<Source>& sources);
  // Checks a merged document (preamble directives, stray section lines, at least one song).
  static util::Result<SongProgram, document::ParseError> from_document(
      TrackDocument document, std::optional<std::filesystem::path> base);

  const Song* entry_song() const { return resolve_song(entry); }

  const Song* resolve_song(std::string_view name) const { return document.sections.songs.get(name); }
  const Layer* resolve_layer(std::string_view name) const { return document.sections.layers.get(name); }
  const Motif* resolve_motif(std::string_view name) const { return document.sections.motifs.get(name); }
  const Sound* resolve_sound(std::string_view name) const { return document.sections.sounds.get(name); }
  const Tuning* resolve_tuning(std::string_view name) const { return document.sections.tunings.get(name); }
  const Wave* resolve_wave(std::string_view name) const { return document.sections.waves.get(name); }
  const Snapshot* resolve_snapshot(std::string_view name) const {
    return document.sections.snapshots.get(name);
  }
  // The subtitle track named like the song.
  const SubtitleTrack* resolve_subtitles(std::string_view song) const {
    return document.sections.subtitles.get(song);
  }
  // The chord track named like the song.
  const ChordTrack* resolve_chords(std::string_view song) const { return document.sections.chords.get(song); }
  const ReverbPreset* resolve_reverb_preset(std::string_view name) const {
    return document.sections.reverb_presets.get(name);
  }
  const Song* resolve_jump(const Jump& jump) const { return resolve_song(jump.target); }
  // The defining item with its origin (for sample paths next to the defining document).
  const Named<Sound>* find_sound(std::string_view name) const { return document.sections.sounds.find(name); }

  // The song's length in beats: its "@length", else the latest content end of its layers that
  // resolve (0 when none). nullopt for an unknown song.
  std::optional<float> song_length(std::string_view song) const;
  // The latest end among a layer's notes, motif instances and subtrack instances (recursively;
  // unknown or already-visited layers are ignored), beats.
  float layer_content_end(const Layer& layer) const;

  // Validation queries for tools and tests (the game does not run them).
  std::vector<std::string> cyclic_subtracks() const;  // sorted layer names
  // Layers, placed by no other layer, whose sub-tracks nest deeper than kMaxSubtrackDepth.
  std::vector<std::string> deep_subtracks() const;
  std::vector<std::string> unresolved_jump_markers() const;  // "song::marker"
  std::vector<std::string> unresolved_jump_targets() const;  // target names
  std::vector<std::string> unmatched_chord_tracks() const;   // chord tracks named like no song
};

// The song length rule: `explicit_length` when given, else the greatest content end among `layers`.
float song_length(const std::optional<float>& explicit_length, const std::vector<float>& layer_content_ends);

// Adds to `out` every subtrack of `layer` (recursively) that closes a cycle with `path`.
void collect_subtrack_cycles(const TrackSections& sections, std::string_view layer,
                             std::vector<std::string>& path, std::vector<std::string>& out);

// The preamble of the entry document may hold only "@import" directives.
util::Result<void, document::ParseError> check_meta_directives(const TrackDocument& document);
// No text may sit before the first block of a known section.
util::Result<void, document::ParseError> check_section_preambles(const TrackDocument& document);

}  // namespace music::track
