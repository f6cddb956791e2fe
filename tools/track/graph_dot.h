// The song graph of a program as Graphviz DOT text: one node per song (name, subtitle, tempo, length in
// beats and bars; the entry drawn double), one edge per jump in the order the player tries them (its
// condition, skip, tempo, transition and where it is taken: at the end of the song after its last bar, on
// the next bar line or beat for a jump written "at bar" or "at beat" (drawn bold), or a jump-at at its
// beat and bar, drawn dashed), and a dashed node for every target no document defines.
#pragma once

#include <string>

#include "music/track/program.h"

namespace tools::track {

std::string song_graph_dot(const music::track::SongProgram& program);

}  // namespace tools::track
