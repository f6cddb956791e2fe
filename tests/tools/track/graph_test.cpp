// lumarel-track graph: the song graph of a small document as DOT and as SVG, and its usage errors.
#include <gtest/gtest.h>

#include <sstream>

#include "../../support/tool_run.h"

namespace {

using lumarel::testing::run_command;
using lumarel::testing::ToolRun;

class GraphTest : public lumarel::testing::TempDirTest {};

// Every song and jump of the graph in one document: the entry with a tempo ramp and a subtitle, jumps with
// a condition, a skip, both kinds of tempo, a transition and bar lines, a jump-at at a marker and one at a
// beat and on every beat after it, a target no document defines, and a song no jump reaches.
const char* const kDocument = R"(# Songs
## intro
@tempo 100 132
@length 8
@layer l
@jump verse
## verse
@tempo 132
@signature 3
@length 12
@marker 7 drop
@layer l
@jump boss 4 tempo 148 if boss > 0
@jump intro at bar if plays >= 4
@jump verse tempo *1.05 via fill sound saw
@jump-at drop intro if plays >= 2
@jump-at 10 gone at beat
## palette
# Layers
## l
saw 0 0 1
# Motifs
## fill
0 0 1
# Subtitles
## verse
0 VERSE
)";

// The node and edge lines of a DOT text, without the graph's style lines.
std::string graph_lines(const std::string& dot) {
  std::istringstream in(dot);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    if (line.starts_with("  \"") || line.starts_with("  start ->")) out += line + "\n";
  }
  return out;
}

TEST_F(GraphTest, DrawsSongsJumpsAndTheEntryAsDot) {
  const std::string entry = write("intro.track", kDocument);
  ToolRun r = run_command(std::string(LUMAREL_TRACK_TOOL) + " graph " + entry);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with("digraph songs {\n")) << r.out;
  EXPECT_EQ(
      graph_lines(r.out),
      R"dot(  "intro" [label="intro\n100→132 bpm, 8 beats\n2 bars of 4/4", peripheries=2, fillcolor="#d7e3fb"];
  "verse" [label="verse\nVERSE\n132 bpm, 12 beats\n4 bars of 3/4"];
  "palette" [label="palette\n120 bpm, 0 beats\n0 bars of 4/4", color="#9a9a9a", fontcolor="#7a7a7a", fillcolor=white];
  start -> "intro" [label="entry"];
  "intro" -> "verse" [label="1. always\nat the end, after bar 2"];
  "verse" -> "boss" [label="1. if boss > 0\nskip 4\ntempo 148\nat the end, after bar 4"];
  "verse" -> "intro" [label="2. if plays >= 4\non each bar line, or at the end, after bar 4", style=bold];
  "verse" -> "verse" [label="3. always\ntempo ×1.05\nvia fill (saw)\nat the end, after bar 4"];
  "verse" -> "intro" [style=dashed, color="#b5522b", fontcolor="#b5522b", label="if plays >= 2\nat marker drop (bar 3 beat 2, beat 7)"];
  "verse" -> "gone" [style=dashed, color="#b5522b", fontcolor="#b5522b", label="always\nfrom beat 10 (bar 4 beat 2), on each beat"];
  "boss" [label="boss\n(no such song)", style="rounded,dashed", color="#b52b2b", fillcolor=white];
  "gone" [label="gone\n(no such song)", style="rounded,dashed", color="#b52b2b", fillcolor=white];
)dot");
}

TEST_F(GraphTest, LaysTheGraphOutAsSvgIntoAFile) {
  const std::string entry = write("intro.track", kDocument);
  const std::string out = (dir / "graph.svg").string();
  ToolRun r = run_command(std::string(LUMAREL_TRACK_TOOL) + " graph " + entry + " --format svg --out " + out);
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream file(out);
  std::stringstream svg;
  svg << file.rdbuf();
  EXPECT_NE(svg.str().find("<svg"), std::string::npos);
  for (const char* text : {">intro<", ">VERSE<", ">1. if boss &gt; 0<", ">(no such song)<"})
    EXPECT_NE(svg.str().find(text), std::string::npos) << text;
}

TEST_F(GraphTest, BadUsageAndBadDocumentsAreTold) {
  const std::string entry = write("intro.track", kDocument);
  const std::string bad = write("bad.track", "# Songs\n## s\n@tempo fast\n");
  const std::string tool = std::string(LUMAREL_TRACK_TOOL) + " graph ";
  struct Case {
    std::string args;
    int code;
    std::string first_line;
  };
  for (const Case& c : {
           Case{"", 2, "lumarel-track graph: no entry document"},
           Case{entry + " --format png", 2, "lumarel-track graph: --format is dot or svg, not 'png'"},
           Case{entry + " --format", 2, "lumarel-track graph: --format needs a value"},
           Case{bad, 1, "error: in file '" + bad + "': line 1: invalid number for tempo: 'fast'"},
           Case{(dir / "none.track").string(), 2,
                "lumarel-track graph: file '" + (dir / "none.track").string() +
                    "': No such file or directory"},
       }) {
    ToolRun r = run_command(tool + c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.args;
  }
}

}  // namespace
