// Inputs at the edges: degenerate numbers, empty contours, huge counts and odd names must parse or
// fail cleanly and write back to text that reads the same.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

namespace music::track {
namespace {

using testing::parse_error;
using testing::parse_ok;

void expect_round_trip(std::string_view text) {
  TrackDocument doc = parse_ok(text);
  const std::string written = doc.to_text();
  auto again = TrackDocument::parse_with(written, false);
  ASSERT_TRUE(again.ok()) << again.error().message() << "\n" << written;
  EXPECT_TRUE(texts_match_within_rounding(written, again->to_text())) << written << "\n---\n"
                                                                      << again->to_text();
}

TEST(Robustness, OddInputsRoundTrip) {
  const char* cases[] = {
      // Zero-length notes with contours.
      "# Layers\n## L\nx 0 0 0 glide 3\nx 0 0 0\n  pitch 0 1, 0 2, 1 5\n",
      // Non-finite values wherever numbers go.
      "# Songs\n## s\n@tempo nan 120\n@length inf\n@marker nan a\n@marker 1 b\n@jump s -inf if x < nan\n",
      "# Songs\n## s\n@tempo -inf\n@jump s if plays == 4294967295\n",
      "# Layers\n## L\nx 1e30 -1e-30 1e-40 volume nan\n  volume 0 nan, 1 inf\n",
      "# Subtitles\n## s\nnan A\n2 B\nnan C\n-1 D\n",
      "# Tunings\n## t\n0\n2\n## u\n1e-45\n3\n## v\nperiod 0\nequal 3\n",
      // Names that look like keywords or carry "@".
      "# Sounds\n## s\nwave wave 1\nwave a@b@2 1\nwave @3 1\nwave tri 1\n@vibrato 1 2 ease\n",
      "# Layers\n## L\nmotif motif 0 transpose2\nsubtrack subtrack 0\n@tuning a@\n",
      // Texts with quotes and apostrophes.
      "# Motifs\n## m\n0 0 1 \"\" volume 2\n1 0 1 \"'\"\n2 0 1 \"a\"b c\"\n3 0 1 \" x\"\n4 0 1 \"''y\"\n",
      // A tag that begins with a heading mark once trimmed.
      "# Meta\n## Tags\n  # not a heading\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    expect_round_trip(text);
  }
}

TEST(Robustness, MarkersAndSubtitlesWithNaNStillSortCleanly) {
  TrackDocument doc = parse_ok("# Subtitles\n## s\nnan A\n2 B\nnan C\n-1 D\n");
  const auto& subtitles = doc.sections.subtitles.items[0].value.subtitles;
  ASSERT_EQ(subtitles.size(), 4u);
  EXPECT_EQ(subtitles[0].text, "D");
  EXPECT_EQ(subtitles[1].text, "B");
  EXPECT_EQ(subtitles[2].text, "A");  // NaN beats go last, in their order
  EXPECT_EQ(subtitles[3].text, "C");
}

TEST(Robustness, StepCountsThatWouldExhaustMemoryAreRejected) {
  EXPECT_EQ(parse_error("# Tunings\n## t\nequal 4000000000\n"),
            "line 3: line 1: invalid step count '4000000000'");
  EXPECT_EQ(parse_error("# Tunings\n## t\nequal 0\n"), "line 3: line 1: invalid step count '0'");
}

TEST(Robustness, DeepAndCyclicSubtracksStayCheap) {
  // A ladder where every layer places the next one twice: walking every path would take 2^40 steps.
  std::string text = "# Songs\n## s\n@layer L0\n# Layers\n";
  for (int i = 0; i < 40; ++i) {
    const std::string next = std::string("L").append(std::to_string(i + 1));
    text.append("## L").append(std::to_string(i)).append("\nx 0 0 1\nsubtrack ").append(next);
    text.append(" 1\nsubtrack ").append(next).append(" 0.5\n");
  }
  text += "## L40\nsubtrack L0 0\n";
  auto program = SongProgram::from_sources("a.track", {{"a.track", text}});
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->cyclic_subtracks().size(), 41u);
  EXPECT_EQ(program->song_length("s"), 40.0f);  // L40 places L0, already on the path: ignored
}

TEST(Robustness, ContourOfANoteWithoutLength) {
  Note note = Note::plain("x", 0, 0, 0);
  note.set_pitch_curve({{0, 0, Curve::linear()}, {0.5f, 3, Curve::ease()}, {1, 5, Curve::linear()}});
  EXPECT_EQ(note.duration(), 0.0f);
  for (const WavePoint& point : note.pitch_curve()) EXPECT_FALSE(std::isnan(point.position));
  EXPECT_EQ(note.pitch_curve().back().value, 5.0f);
}

}  // namespace
}  // namespace music::track
