// Hand-overs on a line before the song's end: the jump is tried a moment before each bar line, the next
// song comes in on the line's exact frame, and the outgoing song's notes ring on past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "../../support/signal_analysis.h"
#include "support.h"
#include "util/sample_rate.h"

namespace {

using music::test::load;
using music::test::Session;
using music::test::sounds_section;

class HandOverTest : public music::test::PlayerTest {};

// The level of `frames` samples of one channel from `from` on.
double rms(const std::vector<float>& x, std::size_t from, std::size_t frames) {
  return lumarel::testing::rms(std::span<const float>(x).subspan(from, frames));
}

// a holds a soft 220 Hz tone from beat 2.5 to 4.5 and would strike an impulse at beat 5; b strikes one at
// its start. "go" turns true at beat 1.5, in the middle of the first bar: b takes over on the bar line at
// beat 4 (frame 88,200), a's tone rings on across it and fades with its release, a's impulse is never heard.
TEST_F(HandOverTest, ABarLineHandOverIsSampleExactAndTheOutgoingToneRingsOn) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 16\n@layer a_Tone\n@jump b if go > 0 at bar\n@jump a\n\n"
      "## b\n@tempo 120\n@length 16\n@layer b_Hit\n@jump b\n\n"
      "# Layers\n\n## a_Tone\n@loop 16\ntone 2.5 -24 2\nimp 5 0 1\n\n## b_Hit\n@loop 16\nimp 0 0 1\n\n"
      "# Subtitles\n\n## a\n0 A\n\n## b\n0 B\n\n" +
      sounds_section() + "## tone\nsine 1\n@attack 0.01\n@release 0.3\n@volume 0.1\n");
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.note_adoption();
  s.run_frames(33075);  // beat 1.5
  s.player.params()["go"] = 1.0f;
  s.run_frames(util::kSampleRate * 3);

  ASSERT_EQ(s.adopted, (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(s.adopted_at[1] - 88200, 2 * music::test::kFrame);  // seen within an update or two
  EXPECT_EQ(s.player.current_subtitle(), std::optional<std::string>("B"));
  EXPECT_NEAR(*s.player.current_song_beat(), (s.left.size() - 88200) / 22050.0, 0.05);
  EXPECT_EQ(s.player.late_handovers(), 0u);

  // b's impulse on the line's very frame, over a's tone.
  EXPECT_LT(std::fabs(s.left[88199]), 0.1f);
  EXPECT_GT(s.left[88200], 0.5f);
  // The tone rings on across the line without a step: the samples around it move as a sine does.
  const double tone_before = rms(s.left, 88200 - 2205, 2205);
  ASSERT_GT(tone_before, 0.01);
  const double tone_after = rms(s.left, 88200 + 200, 2205);  // past the impulse
  EXPECT_NEAR(tone_after / tone_before, 1.0, 0.15);
  // It stops with its note at beat 4.5 (99,225) and fades out with its release, 0.3 s.
  EXPECT_GT(rms(s.left, 99225 + 200, 2205), 0.2 * tone_before);
  EXPECT_LT(rms(s.left, 99225 + 16000, 2205), 0.02 * tone_before);
  // a's impulse at beat 5 was cut off by the line.
  EXPECT_LT(*std::max_element(s.left.begin() + 110000, s.left.begin() + 110500), 0.05f);
}

// A condition that holds only from a moment before a line on is taken on the line after: lines are tried
// once, a quarter of a second ahead. One that never holds leaves the song to its end.
TEST_F(HandOverTest, TheConditionIsTriedOnceJustBeforeEachLine) {
  auto program = load(
      "# Songs\n\n## a\n@tempo 120\n@length 16\n@layer a_Bed\n@jump-at 4 b if go > 0 at bar\n@jump c\n\n"
      "## b\n@tempo 120\n@length 16\n@layer b_Hit\n@jump b\n\n"
      "## c\n@tempo 120\n@length 16\n@layer b_Hit\n@jump c\n\n"
      "# Layers\n\n## a_Bed\n@loop 16\n\n## b_Hit\n@loop 16\nimp 0 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  {
    Session s;
    ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
    s.run_frames(util::kSampleRate * 9);
    EXPECT_EQ(*s.player.current_song(), "c");
    EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{352800}));  // at a's end, beat 16
  }
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "a").ok());
  s.run_frames(88200 - 2205);  // 0.05 s before the bar line at beat 4: its jump was tried already
  s.player.params()["go"] = 1.0f;
  s.run_frames(util::kSampleRate * 4);
  EXPECT_EQ(*s.player.current_song(), "b");
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{176400}));  // on the next bar line, beat 8
}

}  // namespace
