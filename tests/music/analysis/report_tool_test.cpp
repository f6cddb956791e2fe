// lumarel-track report and render, run as a process on real files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "../../support/tool_run.h"
#include "audio/main_graph.h"

namespace {

using lumarel::testing::ToolRun;

// The arguments are appended as they are, without quoting. The result holds the exit code and the
// output that the tests search.
ToolRun run(const std::string& args) {
  return lumarel::testing::run_command(std::string(LUMAREL_TRACK_TOOL) + " " + args);
}

// tone_Bed sounds in every state, while the volume of tone_Lift follows the param lift. The report
// can therefore be compared with that param at 0, at 1 and in between.
constexpr const char* kSongs = R"(# Songs

## tone

@tempo 120
@length 4
@layer tone_Bed
@layer tone_Lift

# Layers

## tone_Bed

@loop 2
sine 0 0 2

## tone_Lift

@loop 4 @volume param lift 1
sine 0 7 4
)";

// The layer plays a sound that is defined nowhere, which is what makes the song fail.
constexpr const char* kBroken = R"(# Songs

## broken

@layer broken_Layer

# Layers

## broken_Layer

nosuch 0 0 1
)";

// Adds nothing of its own: write and dir, used throughout the tests, come from the base.
class ReportTest : public lumarel::testing::TempDirTest {};

// The pattern is a regular expression, so " +" in it skips the padding between columns. It must
// not contain a capture group, because m[1] is taken to be the number. For a row "tone   defaults
// -20.1", the pattern "tone +defaults" gives -20.1, the LUFS column. With no match the result is
// NAN, which fails every comparison the tests make, so a missing row cannot pass.
double number_after(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern + R"(\s+([-+]?[0-9.]+|-inf))"))) return NAN;
  return m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
}

TEST_F(ReportTest, PrintsARowPerSongAndStateWithBoundLayerShares) {
  const std::string entry = write("tone.track", kSongs);
  ToolRun r = run("report " + entry);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(
      r.out.starts_with("song          state              LUFS   LRA   dBTP        DC   corr   seam    dip"))
      << r.out;
  // Defaults: the bound layer is silent; with it at 1 the song is louder by the rise the layer line shows.
  const double base = number_after(r.out, "tone +defaults");
  const double lifted = number_after(r.out, "tone +bound=1");
  EXPECT_GT(base, -30.0);
  EXPECT_GT(lifted, base + 1.0);
  const double rise = number_after(r.out, "song rise 0->1");
  // All three figures are read back from printed text, so the tolerance has to allow for their
  // rounding.
  EXPECT_NEAR(rise, lifted - base, 0.11);
  EXPECT_NE(r.out.find("    tone_Lift           lift       alone at 1"), std::string::npos) << r.out;

  // Given states replace the two default ones.
  ToolRun given = run("report " + entry + " --state lift=0.5");
  ASSERT_EQ(given.code, 0) << given.out;
  EXPECT_NE(given.out.find("tone          lift=0.5"), std::string::npos) << given.out;
  EXPECT_EQ(given.out.find("defaults"), std::string::npos);
  // Half of the bound param must land strictly between the two default states measured above.
  const double half = number_after(given.out, "tone +lift=0.5");
  EXPECT_GT(half, base);
  EXPECT_LT(half, lifted);
}

// A song whose passes differ: one row per pass, each measuring what that pass plays.
TEST_F(ReportTest, ASongWhosePassesDifferGetsARowPerPass) {
  const std::string entry = write("passes.track",
                                  "# Songs\n\n## p\n@tempo 120\n@length 4\n@layer p_Bed\n\n# Layers\n\n"
                                  "## p_Bed\n@loop 4\nsine 0 0 4\n| sine 0 0 4 volume 0.25\n");
  ToolRun r = run("report " + entry);
  ASSERT_EQ(r.code, 0) << r.out;
  // Matches only the first row: a number has to follow "defaults" directly, and in the second row
  // "pass 2" comes in between. The volume of 0.25 in that pass is 20 * log10(0.25), about -12 dB.
  const double first = number_after(r.out, "p +defaults");
  const double second = number_after(r.out, "p +defaults pass 2");
  EXPECT_NEAR(first - second, 12.0, 0.5) << r.out;  // a quarter of the amplitude
  EXPECT_EQ(r.out.find("pass 3"), std::string::npos) << r.out;
}

// The album as it ships, its songs' passes each on a row: the whole report stays within its budget.
TEST_F(ReportTest, TheSongSetIsReportedPassByPassWithinTheBudget) {
  const std::string tracks = std::string(LUMAREL_SOURCE_DIR) + "/assets/tracks/";
  std::string files;
  // The entry is put first on the command line, so it is skipped here to avoid passing it twice.
  for (const char* doc : audio::kMainGraphDocuments)
    if (std::string(doc) != audio::kMainGraphEntry) files += " " + tracks + doc;
  ToolRun r = run("report " + tracks + audio::kMainGraphEntry + files);
  ASSERT_EQ(r.code, 0) << r.out;
}

TEST_F(ReportTest, ASongThatFailsToRenderIsNamedAndExits1) {
  const std::string entry = write("tone.track", std::string("@import broken.track\n\n") + kSongs);
  // The broken document is both imported by the entry and named on the command line. The row for
  // tone must still be printed although the exit code is 1.
  write("broken.track", kBroken);
  ToolRun r = run("report " + entry + " " + (dir / "broken.track").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("error: song 'broken': unknown sound 'nosuch'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tone          defaults"), std::string::npos) << r.out;
}

TEST_F(ReportTest, BadUsageExitsWith2) {
  // In turn: no document, --state without a value, a state without "=value", and an unknown
  // option. No x.track is written, so the arguments alone are under test.
  EXPECT_EQ(run("report").code, 2);
  EXPECT_EQ(run("report x.track --state").code, 2);
  EXPECT_EQ(run("report x.track --state lift").code, 2);
  EXPECT_EQ(run("report x.track --frobnicate").code, 2);
}

TEST_F(ReportTest, RenderPrintsLoudnessRangeAndTruePeak) {
  const std::string entry = write("tone.track", kSongs);
  ToolRun r = run("render " + entry + " --song tone --param lift=1 --out " + (dir / "tone.wav").string());
  ASSERT_EQ(r.code, 0) << r.out;
  // The minus signs are required, so a loudness or true peak of zero or above would not match, and
  // neither would "-inf".
  EXPECT_TRUE(std::regex_search(
      r.out,
      std::regex(
          R"(master peak [0-9.]+ rms [0-9.]+ loudness -[0-9.]+ LUFS range [0-9.]+ LU true peak -[0-9.]+ dBTP)")))
      << r.out;
  EXPECT_TRUE(std::filesystem::exists(dir / "tone.wav"));
}

}  // namespace
