// Inputs at the edges: degenerate numbers, empty contours, huge counts and odd names must parse or
// fail cleanly and write back to text that reads the same.
#include <gtest/gtest.h>

#include <cmath>

#include "music/track/limits.h"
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
      // Non-finite values where numbers carry no time or pitch, and the largest beats and pitches.
      "# Songs\n## s\n@tempo 1e-30 120\n@length 65536\n@marker -65536 a\n@marker 1 b\n@jump s 0 if x < nan\n",
      "# Songs\n## s\n@tempo -1\n@jump s if plays == 4294967295\n",
      "# Layers\n## L\nx 65536 -256 1e-40 volume nan\n  volume 0 nan, 1 inf\n",
      "# Subtitles\n## s\n65536 A\n2 B\n-65536 C\n-1 D\n",
      "# Tunings\n## t\n0\n2\n## u\n1e-45\n3\n## v\nperiod 0\nequal 3\n",
      // A first ratio that is not finite (once every ratio "nan" when read back).
      "# Tunings\n## t\ninf\n0\n0\n## u\nnan\n2\n",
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

TEST(Robustness, ValuesPastTheLimitsAreErrorsNamingTheLineAndTheLimit) {
  // Each of these once reached the renderer: a wrapped frame number, a vector larger than memory, an
  // infinite frequency or a hang.
  const std::pair<const char*, const char*> cases[] = {
      {"# Layers\n## L\nlead 1e30 0 1\n",
       "line 3: line 1: start '1e30' is past the largest beat position (65536)"},
      {"# Layers\n## L\nlead 0 0 1e6\n",
       "line 3: line 1: duration '1e6' is past the largest beat position (65536)"},
      {"# Layers\n## L\nlead 0 1e4 1\n",
       "line 3: line 1: pitch '1e4' is past the largest pitch (256 semitones)"},
      {"# Layers\n## L\nlead 0 nan 1\n",
       "line 3: line 1: pitch 'nan' is past the largest pitch (256 semitones)"},
      {"# Layers\n## L\n@loop inf\n", "line 3: line 1: loop 'inf' is past the largest beat position (65536)"},
      {"# Layers\n## L\nlead 0 0 1 glide 1e30\n",
       "line 3: line 1: glide '1e30' is past the largest pitch (256 semitones)"},
      {"# Layers\n## L\nlead 0 0 1 repeat 4000000000\n",
       "line 3: line 1: repeat count '4000000000' is past the largest (1024)"},
      {"# Layers\n## L\n@effect reverb 1e9 1e9 1 1e9\n",
       "line 3: line 1: reverb room_size '1e+09' is past the largest (4)"},
      {"# Layers\n## L\n@effect reverb 1 0.5 0.5 60\n",
       "line 3: line 1: reverb predelay '60' is past the largest (2 seconds)"},
      {"# Reverb\n## r\nroom_size nan\n", "line 3: line 1: reverb room_size 'nan' is past the largest (4)"},
      {"# Motifs\n## m\n0 0 inf\n",
       "line 3: line 1: duration 'inf' is past the largest beat position (65536)"},
      {"# Songs\n## s\n@length 1e12\n", "line 1: length '1e12' is past the largest beat position (65536)"},
      {"# Songs\n## s\n@tempo nan\n", "line 1: tempo 'nan' is not a finite number"},
      {"# Songs\n## s\n@tempo 120 inf\n", "line 1: end tempo 'inf' is not a finite number"},
      {"# Songs\n## s\n@marker nan a\n",
       "line 1: marker beat 'nan' is past the largest beat position (65536)"},
      {"# Subtitles\n## s\ninf A\n", "line 1: subtitle beat 'inf' is past the largest beat position (65536)"},
      {"# Sounds\n## v\n@voice ghost ensemble 1000000\n",
       "line 3: line 1: ensemble count '1000000' is past the largest (16 singers)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(parse_error(text), message) << text;

  // Notes per block: the limit itself passes, one more fails on the line of that note.
  std::string layer = "# Layers\n## L\n";
  for (std::size_t i = 0; i < kMaxNotesPerBlock; ++i) layer += "x 0 0 1\n";
  EXPECT_EQ(parse_ok(layer).sections.layers.items[0].value.notes.size(), kMaxNotesPerBlock);
  EXPECT_EQ(parse_error(layer + "x 0 0 1\n"), "line 20003: line 20001: more than 20000 notes in one block");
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

TEST(Robustness, SubtracksNestedTooDeepAreNamedByTheirOutermostLayer) {
  // A chain of 15,000 layers once passed the check and crashed every render.
  for (int nested : {static_cast<int>(kMaxSubtrackDepth), 15000}) {
    std::string text = "# Songs\n## s\n@layer L0\n# Layers\n";
    for (int i = 0; i < nested; ++i)
      text.append("## L")
          .append(std::to_string(i))
          .append("\nsubtrack L")
          .append(std::to_string(i + 1))
          .append(" 1\n");
    text.append("## L").append(std::to_string(nested)).append("\nx 0 0 1\n");
    auto program = SongProgram::from_sources("a.track", {{"a.track", text}});
    ASSERT_TRUE(program.ok());
    EXPECT_EQ(program->deep_subtracks(), nested > static_cast<int>(kMaxSubtrackDepth)
                                             ? std::vector<std::string>{"L0"}
                                             : std::vector<std::string>{});
    EXPECT_EQ(program->song_length("s"), static_cast<float>(nested + 1));
  }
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
