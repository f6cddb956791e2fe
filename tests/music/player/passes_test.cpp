// Passes that differ: each pass of a song plays one option of each group of alternates, chosen in sequence,
// by the play count, or at random without an immediate repeat, the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "../../support/signal_analysis.h"
#include "music/render/bank.h"
#include "music/render/render.h"
#include "support.h"
#include "util/sample_rate.h"

namespace {

using music::test::load;
using music::test::Session;
using music::test::sounds_section;

class PassesTest : public music::test::PlayerTest {};

// The beat of each pass's impulse, over `passes` passes of the 4-beat song s (88,200 frames a pass).
std::vector<int> beats_heard(const std::string& passes, int count) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@layer s_Hit\n@jump s\n\n"
      "# Layers\n\n## s_Hit\n@loop 4\n@passes " +
      passes + "\nimp 0 0 1\n| imp 1 0 1\n| imp 2 0 1\n\n" + sounds_section());
  EXPECT_TRUE(program);
  if (!program) return {};
  Session s;
  EXPECT_TRUE(s.player.play(s.sound, program, "s").ok());
  s.run_frames(88200 * static_cast<std::size_t>(count));
  std::vector<int> beats;
  for (std::size_t at : s.onsets()) beats.push_back(static_cast<int>((at % 88200) / 22050));
  EXPECT_EQ(s.onsets().size(), static_cast<std::size_t>(count));
  return beats;
}

TEST_F(PassesTest, AlternatesAreHeardInSequenceOrByThePlayCount) {
  EXPECT_EQ(beats_heard("sequence", 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(beats_heard("plays", 5), (std::vector<int>{0, 1, 2, 2, 2}));
}

TEST_F(PassesTest, RandomAlternatesNeverRepeatAtOnceAndFollowTheSeed) {
  const std::vector<int> beats = beats_heard("random", 12);
  ASSERT_EQ(beats.size(), 12u);
  for (std::size_t i = 1; i < beats.size(); ++i) EXPECT_NE(beats[i], beats[i - 1]) << "pass " << i;
  EXPECT_EQ(beats_heard("random", 12), beats);
}

// A song line with alternate layers plays them pass by pass; a rest ("|" alone) plays nothing that pass.
TEST_F(PassesTest, WholeLayersAndRestsAlternate) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@layer s_A | s_B\n@jump s\n\n"
      "# Layers\n\n## s_A\n@loop 4\n@passes plays\nimp 0 0 1\n|\n\n## s_B\n@loop 4\nimp 3 0 1\n\n" +
      sounds_section());
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  s.run_frames(88200 * 4);
  // Passes: s_A (impulse on beat 0), s_B (beat 3), s_A on its rest (the third pass, past its first), s_B.
  EXPECT_EQ(s.onsets(), (std::vector<std::size_t>{0, 88200 + 66150, 3 * 88200 + 66150}));
}

// A document without alternates is played as before: its layers are the program's own, rendered as
// render_layers_threaded renders them, and every pass, rendered anew, is the same audio to the bit.
TEST_F(PassesTest, ASongWithoutAlternatesPlaysEveryPassAlike) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@layer s_Tone\n@jump s if go < 1\n\n"
      "# Layers\n\n## s_Tone\n@loop 4\n@effect echo 0.3 0.4 0.25\ntone 0 0 1\ntone 2.5 7 2\n\n"
      "# Sounds\n\n## tone\nsine 1\n@release 0.4\n@volume 0.1\n");
  ASSERT_TRUE(program);
  auto prepared = music::player::prepare_song(*program, "s", 0.0f, std::nullopt, {}, true, std::nullopt);
  ASSERT_TRUE(prepared.ok());
  EXPECT_FALSE((*prepared)->setup.pass_layers && !(*prepared)->setup.pass_layers->empty());
  const music::render::DocumentBank bank(*program);
  const music::track::Layer* layer = program->resolve_layer("s_Tone");
  auto direct = music::render::render_layers_threaded(std::span(&layer, 1), bank, std::nullopt, true,
                                                      (*prepared)->setup.tempo.curve());
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ((*prepared)->buffers[0], (*direct)[0]);

  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  s.run_frames(88200 * 3);
  EXPECT_EQ(s.player.adoptions(), 4u);  // each pass its own render, the fourth as the third ends
  EXPECT_TRUE(std::equal(s.left.begin() + 88200, s.left.begin() + 2 * 88200, s.left.begin() + 2 * 88200));
}

// The level of `frames` samples of one channel from `from` on.
double rms(const std::vector<float>& x, std::size_t from, std::size_t frames) {
  return lumarel::testing::rms(std::span<const float>(x).subspan(from, frames));
}

// A looping layer begins each pass with the tail of its own end folded back. When the passes differ, the
// tail of the pass that just ended takes that place: option A's last note rings on into a pass of B,
// and a pass of A after one of B starts without A's tail.
TEST_F(PassesTest, PassesThatDifferJoinWithoutASeam) {
  auto program = load(
      "# Songs\n\n## s\n@tempo 120\n@length 4\n@layer s_Tone\n@jump s\n\n"
      "# Layers\n\n## s_Tone\n@loop 4\ntone 3 0 1\n| tone 0.5 7 0.25\n\n"
      "# Sounds\n\n## tone\nsine 1\n@attack 0.01\n@release 0.3\n@volume 0.1\n");
  ASSERT_TRUE(program);
  Session s;
  ASSERT_TRUE(s.player.play(s.sound, program, "s").ok());
  s.run_frames(88200 * 3);
  const double held = rms(s.left, 88200 - 2205, 2205);  // A's note, held to the end of the first pass
  ASSERT_GT(held, 0.01);
  // Into the pass of B: A's release goes on from where it was, with no step at the join.
  EXPECT_GT(rms(s.left, 88200, 441), 0.5 * held);
  float peak = 0;
  for (std::size_t i = 88200 - 441; i < 88200; ++i) peak = std::max(peak, std::fabs(s.left[i]));
  EXPECT_LT(std::fabs(s.left[88200] - s.left[88199]), 0.2f * peak);
  // The pass of A after B: silent until its note, without A's own tail at its start.
  EXPECT_LT(rms(s.left, 2 * 88200, 4410), 1e-3);
}

}  // namespace
