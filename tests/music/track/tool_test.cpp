// lumarel-track check, fmt and play, run as a process on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../../support/tool_run.h"
#include "music/track/limits.h"
#include "support.h"
#include "util/sample_rate.h"

namespace {

using lumarel::testing::ToolRun;

// Runs lumarel-track with `args`; `raw` runs `args` as the whole command line instead.
ToolRun run(const std::string& args, bool raw = false) {
  return lumarel::testing::run_command(raw ? args : std::string(LUMAREL_TRACK_TOOL) + " " + args);
}

std::string fixture(const char* name) {
  return (music::track::testing::fixture_dir() / name).string();
}

class ToolTest : public lumarel::testing::TempDirTest {};

TEST_F(ToolTest, CheckReportsFindingsAndCounts) {
  ToolRun r = run("check " + fixture("intro.track") + " " + fixture("verse.track") + " " +
                  fixture("verse2.track") + " " + fixture("sounds.track") + " " + fixture("sounds2.track"));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(r.out,
            "unresolved jump target: boss\nunresolved jump target: rush\nunresolved jump target: wire\n"
            "3 findings: 5 songs, 5 layers, 7 sounds, 1 motifs\n");
}

TEST_F(ToolTest, CheckListsMarkersAndCycles) {
  const std::string entry =
      write("m.track", "# Songs\n## s\n@jump-at lift s\n# Layers\n## A\nsubtrack B 0\n## B\nsubtrack A 0\n");
  ToolRun r = run("check " + entry);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "unresolved jump marker: s::lift\ncyclic subtrack: A\ncyclic subtrack: B\n3 findings: 1 songs, 2 "
            "layers, "
            "0 sounds, 0 motifs\n");
}

TEST_F(ToolTest, CheckFindsWhatPassesAndLinesCannotPlay) {
  const std::string entry =
      write("p.track",
            "# Songs\n## s\n@length 8\n@layer A | gone\n@jump-at 8 s at bar\n@jump-at 4 s\n"
            "# Layers\n## A\nsubtrack B 0\n## B\nkick 0 0 1\n| kick 1 0 1\n");
  ToolRun r = run("check " + entry);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "missing layer: song 's' plays 'gone'\n"
            "jump-at never taken: song 's' jumps to 's' at beat 8, at or past its end at 8\n"
            "alternates not heard: layer 'B' is placed in 'A'; only a song's own layers choose among "
            "alternates\n3 findings: 1 songs, 2 layers, 0 sounds, 0 motifs\n");
}

TEST_F(ToolTest, CheckGuardsACommitWithExitCode1) {
  // Each of these used to pass with exit code 0.
  const std::string entry = write("e.track",
                                  "@import gone.track\n# Songs\n## s\n@tempo 0\n@layer nowhere\n@jump later\n"
                                  "## t\n@tempo -5\n");
  ToolRun r = run("check " + entry);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "import 'gone.track' in file 'e.track' was not given\n"
            "missing layer: song 's' plays 'nowhere'\n"
            "bad tempo: song 's' runs at 0 to 0 bpm; a tempo must be above 0\n"
            "bad tempo: song 't' runs at -5 to -5 bpm; a tempo must be above 0\n"
            "unresolved jump target: later\n"
            "5 findings: 2 songs, 0 layers, 0 sounds, 0 motifs\n");
  // Tempos that are not numbers stop the load itself.
  for (const char* tempo : {"nan", "inf", "-inf"}) {
    const std::string bad = write("t.track", std::string("# Songs\n## s\n@tempo ") + tempo + "\n");
    ToolRun t = run("check " + bad);
    EXPECT_EQ(t.code, 1);
    EXPECT_EQ(t.out, "error: in file '" + bad + "': line 1: tempo '" + tempo + "' is not a finite number\n");
  }
  // A clean graph still passes.
  const std::string clean =
      write("c.track", "# Songs\n## s\n@tempo 120\n@layer l\n# Layers\n## l\nsaw 0 0 1\n");
  EXPECT_EQ(run("check " + clean).out, "ok: 1 songs, 1 layers, 0 sounds, 0 motifs\n");
  EXPECT_EQ(run("check " + clean).code, 0);
}

TEST_F(ToolTest, OnlyRegularFilesAreReadAndTheyAreCalledFiles) {
  const std::string fifo = (dir / "pipe.track").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Each would hang (the FIFO), or run out of memory (/dev/zero), before.
  const std::pair<std::string, std::string> cases[] = {
      {"check " + fifo, "lumarel-track: file '" + fifo + "': not a regular file\n"},
      {"fmt " + fifo, "lumarel-track: file '" + fifo + "': not a regular file\n"},
      {"check /dev/zero", "lumarel-track: file '/dev/zero': not a regular file\n"},
      {"fmt /dev/zero", "lumarel-track: file '/dev/zero': not a regular file\n"},
      {"fmt " + dir.string(), "lumarel-track: file '" + dir.string() + "': Is a directory\n"},
      {"check " + (dir / "none.track").string(),
       "lumarel-track: file '" + (dir / "none.track").string() + "': No such file or directory\n"},
  };
  for (const auto& [args, message] : cases) {
    ToolRun r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, message);
  }
  // A document past the size limit is refused before it is read.
  const std::string big = write("big.track", std::string(music::track::kMaxDocumentBytes + 1, '\n'));
  EXPECT_EQ(run("fmt " + big).out,
            "lumarel-track: file '" + big + "': larger than the 8 MiB a document may hold\n");
}

TEST_F(ToolTest, CheckFailsOnDocumentErrors) {
  const std::string entry = write("bad.track", "# Songs\n## s\n@tempo fast\n");
  ToolRun r = run("check " + entry);
  EXPECT_EQ(r.code, 1);
  // The entry document is named as an import would be.
  EXPECT_EQ(r.out, "error: in file '" + entry + "': line 1: invalid number for tempo: 'fast'\n");
}

TEST_F(ToolTest, UnreadableFilesAndBadUsageExitWith2) {
  EXPECT_EQ(run("check").code, 2);
  EXPECT_EQ(run("frobnicate").code, 2);
  EXPECT_EQ(run("").code, 2);
  EXPECT_EQ(run("fmt").code, 2);
  ToolRun r = run("check " + (dir / "missing.track").string());
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("missing.track"), std::string::npos) << r.out;
  EXPECT_EQ(run("fmt " + dir.string()).code, 2);
}

TEST_F(ToolTest, RenderAndPlayEndWithMessagesNotAborts) {
  const std::string song = "# Songs\n## s\n@tempo 120\n@layer l\n";
  const std::string out = (dir / "out.wav").string();
  // Once an uncaught bad_alloc; now refused before anything is rendered, naming the song.
  const std::string longest = write("long.track", song + "@length 60000\n# Layers\n## l\nsaw 0 0 1\n");
  ToolRun r = run("render " + longest + " --song s --out " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "error: song 's': too long: it ends at 30000 s, past the 600 s a song may play\n");
  // A note past the longest layer names the song and the layer.
  const std::string late =
      write("late.track", song + "@length 4\n# Layers\n## l\nsaw 0 0 4\nsaw 60000 0 1\n");
  r = run("render " + late + " --song s --out " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(
      r.out,
      "error: song 's' layer 'l': too long: the note at beat 60000 ends at 30000.5 s, past the 600 s a layer "
      "may play\n");
  // Parameters that overflow the frequency give finite levels (the WAV once held NaN: "rms -nan").
  const std::string wild =
      write("wild.track", song + "# Layers\n## l\nv 0 200 1\n# Sounds\n## v\nsaw 1\n@vibrato 1e9 1e9\n");
  r = run("render " + wild + " --song s --out " + out);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("nan"), std::string::npos) << r.out;
  // A float-to-integer overflow once.
  r = run("play " + wild + " --seconds 1e300 --out " + out);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out.rfind("lumarel-track play: --seconds needs a number of seconds up to 86400\n", 0), 0u)
      << r.out;
}

TEST_F(ToolTest, FmtPrintsCanonicalText) {
  const std::string file = write("a.track", "# Songs\n## s\n@tempo 132.0\n@length   16\n");
  ToolRun r = run("fmt " + file);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "# Songs\n\n## s\n@tempo 132\n@length 16\n");
  // Formatting the canonical text again changes nothing.
  const std::string again = write("b.track", r.out);
  EXPECT_EQ(run("fmt " + again).out, r.out);
  const std::string bad = write("c.track", "# Layers\n## L\nkick.wav 0 0 1\n");
  ToolRun failed = run("fmt " + bad);
  EXPECT_EQ(failed.code, 1);
  EXPECT_EQ(failed.out.rfind("error: in file '" + bad + "': line 3: line 1: audio clips were replaced", 0),
            0u)
      << failed.out;
}

// Hostile documents, each the smallest that once crashed a tool, took gigabytes or ran for minutes: every
// command ends at once, with exit 0 or exit 1 and a message naming the limit (as a check finding, or as the
// error of the song it concerns).
TEST_F(ToolTest, HostileDocumentsEndWithAMessageNamingTheLimit) {
  std::string chain = "# Songs\n## s\n@layer l0\n# Layers\n";
  for (int i = 0; i < 15000; ++i)
    chain.append("## l")
        .append(std::to_string(i))
        .append("\nsubtrack l")
        .append(std::to_string(i + 1))
        .append(" 0\n");
  chain += "## l15000\nsine 0 0 1\n";
  std::string long_notes = "# Songs\n## s\n@tempo 60\n";
  std::string layers = "# Layers\n";
  for (int i = 0; i < 64; ++i) {
    long_notes.append("@layer l").append(std::to_string(i)).append("\n");
    layers.append("## l").append(std::to_string(i)).append("\nsine 0 0 590\n");
  }
  long_notes += layers;
  std::string choir = "# Songs\n## s\n";
  for (int i = 0; i < 8; ++i) choir.append("@layer l").append(std::to_string(i)).append("\n");
  choir += "# Layers\n";
  for (int i = 0; i < 8; ++i) {
    choir.append("## l").append(std::to_string(i)).append("\n");
    for (int k = 0; k < 196; ++k) choir.append("choir ").append(std::to_string(k)).append(" 0 1 \"la\"\n");
  }
  choir += "# Sounds\n## choir\n@voice ghost ensemble 16\n";
  // One cheap song, then one whose thousand bound layers would each be measured on their own.
  std::string measured = "# Songs\n## a\n@layer x\n## b\n@tempo 60\n@length 60\n";
  std::string bound = "# Layers\n## x\nsine 0 0 1\n";
  for (int i = 0; i < 1000; ++i) {
    measured.append("@layer b").append(std::to_string(i)).append("\n");
    bound.append("## b").append(std::to_string(i)).append("\n@volume param p\n");
  }
  measured += bound;
  write("b.track", "@import y/../a.track\n# Songs\n## b\n");

  const std::string self = write("a.track",
                                 "@import x/a.track\n@import b.track\n# Songs\n## s\n@layer l\n"
                                 "# Layers\n## l\nsine 0 0 1\n");
  const std::string deep = write("chain.track", chain);
  const std::string wide = write("long.track", long_notes);
  const std::string sung = write("choir.track", choir);
  const std::string rows = write("rows.track", measured);
  const std::string out = " --out " + (dir / "out.wav").string();
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      // Once a stack overflow after 3.8 s and 2.9 GB: the document importing itself through a directory.
      {"check " + self + " " + (dir / "b.track").string(), 0, "ok: 2 songs, 1 layers"},
      {"render " + self + " " + (dir / "b.track").string() + " --song s" + out, 0, "master peak"},
      {"check " + deep, 1, "subtracks nested too deep: layer 'l0' places sub-tracks deeper than 32 layers"},
      {"render " + deep + " --song s" + out, 1,
       "error: song 's' layer 'l0': too long: sub-tracks nest deeper than 32 layers at 'l33'"},
      {"play " + deep + " --seconds 1" + out, 1, "song 's' layer 'l0': too long: sub-tracks nest deeper"},
      {"check " + wide, 1,
       "over budget: song 's': too long: its layers would hold 12.4 GiB, past the 512 MiB"},
      {"render " + wide + " --song s" + out, 1,
       "error: song 's': too long: its layers would hold 12.4 GiB, past the 512 MiB a song may hold; the "
       "largest is layer 'l0' with 199 MiB"},
      {"play " + wide + " --seconds 1" + out, 1, "song 's': too long: its layers would hold 12.4 GiB"},
      {"report " + wide, 1, "error: song 's': too long: its layers would hold 12.4 GiB"},
      {"render " + sung + " --song s" + out, 1,
       "error: song 's': too costly: rendering would take 5.32e+10 stage-frames of synthesis, past the 1e+10 "
       "a "
       "song may take; the costliest is layer 'l0'"},
      {"report " + rows, 1,
       "error: report stopped before song 'b': the report would take more than the 2e+10 stage-frames a "
       "report "
       "may take (1 of 2 songs reported)"},
  };
  for (const Case& c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
  }
}

// Text an editor would show differently from what the parser reads is named with its line and byte; the
// entry document is named like an import; bytes that are not printable reach the terminal as \xNN.
TEST_F(ToolTest, MessagesNameTheFileTheLineAndTheBytes) {
  const std::string song = "# Songs\n## s\n@layer l\n# Layers\n## l\nsine 0 0 1\n";
  const std::string bom = write("bom.track", "\xEF\xBB\xBF" + song);
  const std::string cr = write("cr.track", "# Songs\r## s\r");
  const std::string utf8 = write("utf8.track", "# Songs\n## s\xff\n");
  std::string with_nul = "# Songs\n## s\n@layer l\n# Layers\n## l\nsine 0";
  with_nul.push_back('\0');
  with_nul += " 0 1\n";
  const std::string nul = write("nul.track", with_nul);
  struct Case {
    std::string args;
    int code;
    std::string out;
  };
  const Case cases[] = {
      // Once "subheader without an enclosing header": the mark is skipped, as editors skip it.
      {"check " + bom, 0, "ok: 1 songs, 1 layers, 0 sounds, 0 motifs\n"},
      // Once "line 0: the entry document defines no song".
      {"check " + cr, 2,
       "lumarel-track: file '" + cr +
           "': a carriage return without a line feed at line 1, byte 8: lines must end with LF or CRLF, not "
           "CR "
           "alone (old Mac line ends)\n"},
      {"check " + utf8, 2,
       "lumarel-track: file '" + utf8 + "': invalid UTF-8 at line 2, byte 5 (the byte 0xff)\n"},
      {"check " + nul, 1,
       "error: in file '" + nul + "': line 6: line 1: invalid number for start: '0\\x00'\n"},
  };
  for (const Case& c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
  }
}

// The game's graph played on a real-time output (SDL's dummy driver, in real time, with its buffer's
// latency): the intro hands over to the verse as it does offline. Each adoption prints "FRAME SONG SUBTITLE".
TEST_F(ToolTest, PlayOnARealTimeOutputLeavesTheIntro) {
  const std::filesystem::path tracks = std::filesystem::path(LUMAREL_SOURCE_DIR) / "assets" / "tracks";
  std::ostringstream command;
  command << "SDL_AUDIODRIVER=dummy " << LUMAREL_TRACK_TOOL << " play " << (tracks / "intro.track").string();
  for (const char* name : {"verse", "rush", "wire", "bridge", "boss", "victory", "verse2", "rush2", "wire2",
                           "boss2", "verse3", "rush3", "wire3", "boss3", "sounds", "sounds2", "sounds3"})
    command << ' ' << (tracks / name).string() << ".track";
  // The verse is due at 4.2 s. On a loaded machine its render may come late: the intro then holds its last
  // bar and the verse comes in on a later bar line, so the run is given some bars more.
  command << " --seconds 16";
  ToolRun device = run(command.str(), /*raw=*/true);
  ASSERT_EQ(device.code, 0) << device.out;
  std::istringstream lines(device.out);
  std::vector<std::pair<long, std::string>> adopted;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    long frame = 0;
    std::string song;
    if (words >> frame >> song) adopted.emplace_back(frame, song);  // other lines: messages
  }
  ASSERT_GE(adopted.size(), 2u) << device.out;
  EXPECT_EQ(adopted[0], (std::pair<long, std::string>{0, "intro"}));
  EXPECT_EQ(adopted[1].second, "verse") << device.out;
  EXPECT_LT(adopted[1].first, 16 * util::kSampleRate) << device.out;
}

}  // namespace
