// Live reload: the documents read again take over on the next bar line, in the song that plays and where
// it plays; a song the edit removed gives way to the new entry; a song that ends before another bar line
// goes where the new program's jumps lead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/system/retire.h"
#include "support.h"

namespace {

using music::test::load;
using music::test::Session;
using music::test::sounds_section;

class ReloadTest : public ::testing::Test {
 protected:
  void TearDown() override { music::system::collect_retired(); }
};

// At 120 bpm in 4/4 a beat is 22,050 frames and a bar 88,200. Song a strikes an impulse on each of its
// beats 0 and 8 (its layer loops over 16 beats); the edits move them.
std::string document(const std::string& song_a, const std::string& a_hits, const std::string& more = "") {
  return "# Songs\n\n" + song_a + more + "\n# Layers\n\n## a_Hit\n@loop 16\n" + a_hits +
         "\n## b_Hit\n@loop 16\nimp 0 0 1\n\n" + sounds_section();
}

const std::string kLooping = "## a\n@tempo 120\n@length 16\n@layer a_Hit\n@jump a\n\n";

TEST_F(ReloadTest, TheSongThatPlaysTakesTheEditOnTheNextBarLineWhereItPlays) {
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, load(document(kLooping, "imp 0 0 1\nimp 8 0 1\n")), "a").ok());
  s.note_adoption();
  s.run_frames(33075);  // beat 1.5, in the first bar
  s.player.reload(load(document(kLooping, "imp 0 0 1\nimp 5 0 1\n")));
  s.run_frames(88200 * 3);
  // Taken over on the bar line at beat 4, in song a at beat 4: the moved impulse sounds at beat 5, the old
  // one at beat 8 no more, and the loop comes round to beat 0 at 16 as before.
  ASSERT_EQ(s.adopted, (std::vector<std::string>{"a", "a"}));
  EXPECT_LT(s.adopted_at[1] - 88200, 2 * music::test::kFrame);
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{0, 5 * 22050}));
  EXPECT_NEAR(*s.player.current_song_beat(), s.left.size() / 22050.0, 0.05);
  EXPECT_EQ(s.player.late_handovers(), 0u);
}

TEST_F(ReloadTest, ASongTheEditRemovedGivesWayToTheNewEntryOnTheNextBarLine) {
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, load(document(kLooping, "imp 0 0 1\n")), "a").ok());
  s.note_adoption();
  s.run_frames(33075);
  s.player.reload(
      load("# Songs\n\n## b\n@tempo 120\n@length 16\n@layer b_Hit\n@jump b\n\n# Layers\n\n## b_Hit\n"
           "@loop 16\nimp 0 0 1\n\n" +
           sounds_section()));
  s.run_frames(88200);
  ASSERT_EQ(s.adopted, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{0, 88200}));  // b from its start, on the line
}

TEST_F(ReloadTest, ASongThatEndsBeforeAnotherBarLineGoesWhereTheNewJumpsLead) {
  // a plays one bar and goes to b; the edit sends it to c instead.
  const std::string a = "## a\n@tempo 120\n@length 4\n@layer a_Hit\n@jump b\n\n";
  const std::string rest =
      "## b\n@tempo 120\n@length 16\n@layer b_Hit\n@jump b\n\n## c\n@tempo 120\n@length 16\n"
      "@layer b_Hit\n@jump c\n\n";
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, load(document(a, "imp 0 0 1\n", rest)), "a").ok());
  s.note_adoption();
  s.run_frames(33075);
  s.player.reload(
      load(document("## a\n@tempo 120\n@length 4\n@layer a_Hit\n@jump c\n\n", "imp 0 0 1\n", rest)));
  s.run_frames(88200);
  ASSERT_EQ(s.adopted, (std::vector<std::string>{"a", "c"}));
  EXPECT_LT(s.adopted_at[1] - 88200, 2 * music::test::kFrame);
}

}  // namespace
