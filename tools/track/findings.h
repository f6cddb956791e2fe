// What `lumarel-track check` finds wrong in a graph that loads, shared with the language server: each
// finding's text as check prints it, and what it is about, so that an editor can put it on its line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "load_sources.h"
#include "music/track/program.h"

namespace tools::track {

struct Finding {
  enum class Kind {
    MissingImport,       // an import whose file was not given: `file` imports `name`
    MissingLayer,        // `song` plays the layer `name`, which no document defines
    OverBudget,          // `song` is past the memory or work a song may take to render
    JumpAtNeverTaken,    // a jump-at of `song` to `name` sits at or past the song's end
    BadTempo,            // `song` runs at a tempo not above 0
    UnresolvedTarget,    // a jump or jump-at of `song` goes to `name`, which is no song
    UnresolvedMarker,    // a jump-at of `song` waits for the marker `name`, which the song lacks
    CyclicSubtrack,      // the layer `name` places itself, through sub-tracks
    UnmatchedChords,     // the chord track `name` is named after no song
    DeepSubtracks,       // the layer `name` places sub-tracks nested deeper than allowed
    AlternatesNotHeard,  // the layer `song` places the layer `name`, whose alternates a placement never plays
  };
  Kind kind;
  std::string text;  // "missing layer: song 'verse' plays 'verse_Pad'"
  std::string song;  // for the kinds about a song (AlternatesNotHeard: the placing layer)
  std::string name;
  std::string file;  // for MissingImport: the document with the import line
};

// The findings in the order check prints them: missing imports, then per song its missing layers, its
// budget, its missing alternate layers, its jump-ats never taken and its tempo, then unresolved jump
// targets, markers, cyclic sub-tracks, chord tracks for no song, too deep sub-tracks, and alternates placed
// where they are not heard. `base` is
// where sample files are found (the entry's directory).
std::vector<Finding> find_problems(const LoadedSources& loaded, const music::track::SongProgram& program,
                                   const std::filesystem::path& base);

}  // namespace tools::track
