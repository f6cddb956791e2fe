// The main song graph: the track documents a run merges, its entry, and its songs. The director builds the
// graph from this list; the song-set tests and the song benchmark read the same list.
#pragma once

#include <iterator>

namespace audio {

// The document the graph starts in.
inline constexpr const char* kMainGraphEntry = "intro.track";

// The documents of the main graph, in the order they are merged.
inline constexpr const char* kMainGraphDocuments[] = {
    "sounds.track", "sounds2.track", "sounds3.track", "intro.track", "verse.track",  "bridge.track",
    "boss.track",   "victory.track", "rush.track",    "wire.track",  "verse2.track", "verse3.track",
    "boss2.track",  "boss3.track",   "rush2.track",   "rush3.track", "wire2.track",  "wire3.track"};

// The songs of the main graph; the director keeps the cues of each.
inline constexpr const char* kMainGraphSongs[] = {"intro", "verse", "verse2", "verse3", "rush",
                                                  "rush2", "rush3", "wire",   "wire2",  "wire3",
                                                  "boss",  "boss2", "boss3",  "bridge", "victory"};

}  // namespace audio
