// Looping layers join their repeats without a step or a dip, and every rendered buffer is free of DC.
#include <gtest/gtest.h>

#include <cmath>

#include "music/analysis/signal.h"
#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;
using track::Note;

track::Sound pad_sound() {
  track::Sound s = sine_sound(0.5f);
  s.harmonics.push_back(track::Harmonic{"sine", 2.0f, 0.3f, 0.0f});
  s.envelope.attack = {0.3f, track::Curve::ease()};
  s.envelope.release = {0.8f, track::Curve::ease()};
  return s;
}

// The seam a looping buffer plays at every repeat, judged as a listener would: no step larger than
// the largest in the 20 ms before, no dip in level of 3 dB or more.
void expect_seamless(const LayerBuffer& buffer, std::size_t loop_start = 0) {
  const analysis::Seam seam = analysis::measure_loop_seam(buffer, loop_start);
  EXPECT_LE(seam.step, seam.largest_step_before) << "step at the seam";
  EXPECT_GT(seam.largest_step_before, 0.0f);
  EXPECT_GT(seam.level_change_db, -3.0) << "level across the seam";
}

TEST(SeamlessLoop, PadNoteAcrossTheLoopEndCarriesOnIntoTheRepeat) {
  Doc doc;
  doc.sound("pad", pad_sound());
  // A 4-beat loop (2 s): a chord held from beat 2 to beat 5 sounds on over the loop end.
  track::Layer layer = layer_of("pad", {Note::plain("pad", 2.0f, -12, 3), Note::plain("pad", 2.0f, -5, 3)});
  layer.loop = 4.0f;
  auto out = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u * 88200u);
  expect_seamless(*out);
  // The first pass starts with the tail as every repeat does: 0.5 s of held chord, then its release.
  const auto head = std::span<const float>(*out).first(2 * 22050);
  EXPECT_GT(analysis::measure_signal(head).rms, 0.1);
}

TEST(SeamlessLoop, EchoTailRingsIntoTheRepeatAsInAnEndlessPlay) {
  Doc doc;
  track::Sound pluck = sine_sound(0.6f);
  pluck.envelope.decay = {0.2f, track::Curve::linear()};  // over the whole 0.25 s note
  doc.sound("pluck", pluck);
  const std::vector<Note> phrase = {Note::plain("pluck", 0.5f, 0, 0.5f), Note::plain("pluck", 1.0f, 3, 0.5f),
                                    Note::plain("pluck", 2.0f, 7, 0.5f), Note::plain("pluck", 3.0f, 12, 0.5f),
                                    Note::plain("pluck", 3.5f, 10, 0.5f)};
  const track::Echo echo{0.3f, 0.6f, 0.5f};  // rings for seconds past the 2 s loop
  track::Layer layer = layer_of("echo", phrase);
  layer.loop = 4.0f;
  layer.effects.push_back(echo);
  auto out = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u * 88200u);

  // The same phrase written out five times and played once: its fifth pass is what an endless loop
  // sounds like, and the looped buffer holds exactly that.
  track::Layer long_play = layer_of("long", {});
  for (int pass = 0; pass < 5; ++pass) {
    for (Note note : phrase) {
      note.start += 4.0f * static_cast<float>(pass);
      long_play.notes.push_back(note);
    }
  }
  long_play.effects.push_back(echo);
  track::Tempo slow = tempo120();
  slow.length = 20.0f;
  auto played = render_layer_buffer(long_play, slow, doc.bank, std::nullopt);
  ASSERT_TRUE(played);
  ASSERT_GE(played->size(), 2u * 5u * 88200u);
  float worst = 0.0f;
  for (std::size_t i = 0; i < out->size(); ++i)
    worst = std::max(worst, std::fabs((*out)[i] - (*played)[4 * 2 * 88200 + i]));
  EXPECT_LT(worst, 2e-3f);
  EXPECT_LE(analysis::measure_loop_seam(*out, 0).step_ratio, 1.0);
  // Before the first pluck (at 0.25 s) the echo of the last ones sounds.
  EXPECT_GT(analysis::measure_signal(std::span<const float>(*out).first(2 * 8820)).peak, 0.05f);

  // With a loop skip of 2 beats each repeat restarts at beat 2: the tail lands there, not on beat 0.
  layer.loop_skip = 2.0f;
  auto skipped = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(skipped);
  EXPECT_LT(analysis::measure_signal(std::span<const float>(*skipped).first(2 * 8820)).peak, 1e-3f);
  EXPECT_GT(
      analysis::measure_signal(std::span<const float>(*skipped).subspan(2 * util::kSampleRate, 2 * 4410))
          .peak,
      0.05f);
}

TEST(DcBlocking, PulseWaveOfDutyOneEighthCarriesNoOffset) {
  Doc doc;
  track::Sound pulse;
  pulse.harmonics.push_back(track::Harmonic{"hard_square", 1.0f, 1.0f, 0.125f});
  pulse.volume = 0.5f;
  doc.sound("pulse", pulse);
  // A held pulse note, once as a layer that plays once, once looping, once through render_layer as
  // stingers are: the offset of the raw wave (0.75 of its RMS) is gone after the first 0.3 s.
  track::Layer layer = layer_of("pulse", {Note::plain("pulse", 0.0f, -12, 8)});
  auto once = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  auto stinger = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  layer.loop = 8.0f;
  auto looped = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(once && stinger && looped);
  for (const LayerBuffer* buffer : {&*once, &*stinger, &*looped}) {
    const analysis::SignalStats held =
        analysis::measure_signal(std::span<const float>(*buffer).subspan(2 * 13230, 2 * 132300));
    EXPECT_GT(held.rms, 0.1);
    EXPECT_LT(std::fabs(held.dc), 0.01 * held.rms);
  }
}

}  // namespace
}  // namespace music::render
