// lumarel-track graph ENTRY [FILE...] [--format dot|svg] [--out FILE]
//
// Draws the song graph of ENTRY and the documents it imports: DOT text for any Graphviz tool, or SVG laid
// out by Graphviz's own library (the dot layout), on standard output or into --out.
#include <graphviz/gvc.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "commands.h"
#include "graph_dot.h"
#include "load_sources.h"

namespace tools::track {
namespace {

int usage(const std::string& problem) {
  std::cerr << "lumarel-track graph: " << problem << "\n"
            << "usage: lumarel-track graph ENTRY [FILE...] [--format dot|svg] [--out FILE]\n";
  return 2;
}

// The DOT text laid out with the dot layout and written as SVG; empty with `error` set on failure.
std::string dot_to_svg(const std::string& dot, std::string& error) {
  std::unique_ptr<GVC_t, int (*)(GVC_t*)> gvc(gvContext(), gvFreeContext);
  if (!gvc) {
    error = "Graphviz could not start";
    return {};
  }
  std::unique_ptr<Agraph_t, int (*)(Agraph_t*)> graph(agmemread(dot.c_str()), agclose);
  if (!graph) {
    error = "Graphviz could not read the graph";
    return {};
  }
  if (gvLayout(gvc.get(), graph.get(), "dot") != 0) {
    error = "Graphviz could not lay out the graph";
    return {};
  }
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = gvRenderData(gvc.get(), graph.get(), "svg", &data, &length);
  std::string svg = rendered == 0 && data ? std::string(data, length) : std::string();
  if (data) gvFreeRenderData(data);
  gvFreeLayout(gvc.get(), graph.get());
  if (svg.empty()) error = "Graphviz could not write SVG";
  return svg;
}

}  // namespace

int run_graph(const Args& args) {
  std::vector<std::string> files;
  std::string format = "dot";
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--format" || args[i] == "--out") {
      if (i + 1 >= args.size()) return usage(args[i] + " needs a value");
      (args[i] == "--format" ? format : out) = args[i + 1];
      ++i;
    } else if (args[i].starts_with("--")) {
      return usage("unknown option '" + args[i] + "'");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.empty()) return usage("no entry document");
  if (format != "dot" && format != "svg") return usage("--format is dot or svg, not '" + format + "'");
  auto loaded = load_sources(files.front(), Args(files.begin() + 1, files.end()));
  if (!loaded) {
    std::cerr << "lumarel-track graph: " << loaded.error() << "\n";
    return 2;
  }
  auto program = music::track::SongProgram::from_sources(loaded->entry, loaded->sources);
  if (!program) {
    std::cerr << "error: " << load_error_text(*loaded, program.error()) << "\n";
    return 1;
  }
  std::string text = song_graph_dot(*program);
  if (format == "svg") {
    std::string error;
    text = dot_to_svg(text, error);
    if (text.empty()) {
      std::cerr << "lumarel-track graph: " << error << "\n";
      return 1;
    }
  }
  if (out.empty()) {
    std::cout << text;
    return std::cout ? 0 : 1;
  }
  std::ofstream file(out, std::ios::binary);
  file << text;
  if (!file.flush()) {
    std::cerr << "lumarel-track graph: cannot write '" << out << "'\n";
    return 1;
  }
  return 0;
}

}  // namespace tools::track
