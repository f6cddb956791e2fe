// The album from a folder: `lumarel --album DIR` plays the track documents of DIR instead of the ones
// compiled in, so that a composer hears an edit in the game without a rebuild (and, with --watch, while
// playing: see Audio::watch_album).
//
// The folder holds documents of the same file names as the built-in album: the 18 of the main graph
// (kMainGraphDocuments, entry "intro.track") are required; "stingers.track", "pause.track" and
// "menu.track" are taken from the folder when there and built in otherwise. The album is checked at start:
// a document that is missing or a graph that does not load falls back to the built-in album with one line
// saying why; what the game needs and the album lacks (a song, a cue, a subtitle) is told in one line and the
// album plays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "music/track/program.h"
#include "util/result.h"

namespace audio {

// The documents of the album in `dir`: the folder's main-graph documents and the folder's or the built-in
// stinger, pause and menu documents. Fails with the first document missing or unreadable
// ("no 'verse.track'", "'verse.track': Is a directory") or with the first load error of the main graph,
// located ("verse.track:12: unexpected note token 'loud'").
util::Result<TrackSources, std::string> read_album(const std::filesystem::path& dir);

// The main graph of `tracks` (entry "intro.track"), as the director builds it; the load error located.
util::Result<music::track::SongProgram, std::string> album_graph(const TrackSources& tracks);

// What the game reads from the main graph and `program` lacks: each song of kMainGraphSongs, its subtitle,
// and the set pieces of its family ("wave…" motifs in the verses, "surge" in the rushes, "curtain" in the
// wires, "boss" in the bosses). One entry per lack ("no song 'boss3'", "song 'rush' places no 'surge'
// motif", "song 'wire' has no subtitle"); empty when the album has everything.
std::vector<std::string> album_lacks(const music::track::SongProgram& program);

// "Album 'DIR' lacks: no song 'boss3'; song 'rush' places no 'surge' motif", or "" when nothing lacks.
std::string lacks_line(const std::filesystem::path& dir, const std::vector<std::string>& lacks);

// The album of `dir`, or the built-in one when it does not load; prints one line to standard error when it
// falls back ("Album 'DIR': no 'verse.track'; playing the built-in album") or lacks something
// ("Album 'DIR' lacks: no song 'boss3'; song 'rush' places no 'surge' motif").
TrackSources album_or_built_in(const std::filesystem::path& dir);

}  // namespace audio
