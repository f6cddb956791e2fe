// The subcommands of lumarel-track. Each takes the arguments after its name and returns the
// process exit code: 0 success, 1 a document error, 2 bad usage or a file that cannot be read.
#pragma once

#include <string>
#include <vector>

namespace tools::track {

using Args = std::vector<std::string>;

// check ENTRY [FILE...]: load the files as one song graph, print the findings and a summary.
int run_check(const Args& args);
// fmt FILE: print the canonical text of a document.
int run_fmt(const Args& args);
// render ENTRY [FILE...] --song NAME [--param NAME=VALUE]... --out OUT.wav: render a song's layers, mix
// them as the mixer starts the song and write a 44,100 Hz stereo float WAV; print levels and wall time.
int run_render(const Args& args);
// play ENTRY [FILE...] [--param NAME=VALUE]... [--param-at SECONDS:NAME=VALUE]... [--seconds S] [--out
// OUT.wav]: play the graph with the song player, offline into a WAV or on the default device; print each
// adopted song.
int run_play(const Args& args);
// report ENTRY [FILE...] [--state NAME=VALUE,...]...: render every song of the graph in each state and
// print its loudness, range, true peak, DC, correlation, worst loop seam and its bound layers' shares.
int run_report(const Args& args);

// graph ENTRY [FILE...] [--format dot|svg] [--out FILE]: the song graph as DOT, or as SVG laid out by
// Graphviz.
int run_graph(const Args& args);
// lsp: the language server, on standard input and output.
int run_lsp(const Args& args);

}  // namespace tools::track
