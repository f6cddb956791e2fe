/*
 * Renders small layers built in code and checks the resulting samples, sizes and errors. Most
 * tests fill a Doc, pass its bank to the renderer at 120 bpm and inspect the interleaved stereo
 * buffer, where one beat is 22050 frames or 44100 floats. Others stop earlier and look at the
 * flattened note list, the cost estimate or the song length, which walk the same motifs and
 * subtracks without producing sound. Sounds and layers are looked up by name, so a test has to add
 * them to the Doc before the call that needs them.
 */
#include "music/render/render.h"

#include <gtest/gtest.h>

#include <cmath>

#include "music/render/flatten.h"
#include "music/render/sounds.h"
#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;
using track::Note;

// A layer without notes gives an empty buffer, but a loop length forces a full buffer of silence,
// so that the layer still keeps its place in time.
TEST(RenderLayer, EmptyLayerAndSilentLoop) {
  Doc doc;
  auto empty = render_layer(layer_of("a", {}), tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  track::Layer loop = layer_of("b", {});
  loop.loop = 4.0f;
  auto looped = render_layer(loop, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(looped);
  // Four beats are 2 s, or 88200 frames. song_end_frame counts frames, hence the factor of two for
  // the channels.
  EXPECT_EQ(looped->size(), 2 * song_end_frame(tempo120(), 4.0));
  EXPECT_EQ(looped->size(), 2u * 88200u);
  EXPECT_EQ(peak_of(*looped), 0.0f);
}

// The expected result is built by hand: the crossing note is rendered without a loop, then wrapped
// around the loop length and summed. Comparing against that shows both that the tail is added to
// the start and that the late note leaves no trace.
TEST(RenderLayer, LoopFoldsTailsOntoItsStartAndDropsNotesPastIt) {
  Doc doc;
  track::Sound s = sine_sound();
  // The release has to be long enough to run past the loop end more than once.
  s.envelope.release = {1.0f, track::Curve::linear()};
  doc.sound("pad", s);
  // Loop of 2 beats (1 s): one note starts past it, one crosses it with a long release.
  track::Layer layer = layer_of("l", {Note::plain("pad", 2.5f, 0, 1), Note::plain("pad", 1.5f, 0, 1)});
  layer.loop = 2.0f;
  auto out = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 2u * util::kSampleRate);

  // The crossing note alone, played out: 0.75 s to 1.25 s, then 1 s of release. Whatever of it sounds
  // past 1 s is heard again from the loop start (its last 0.25 s twice over); the note past the loop
  // end is not heard at all.
  auto free =
      render_layer(layer_of("l", {Note::plain("pad", 1.5f, 0, 1)}), tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(free);
  // In frames: 33075 of silence up to beat 1.5, 22050 for the one-beat note and 44100 of release,
  // 99225 in all.
  ASSERT_EQ(free->size(), 2u * (33075u + 22050u + util::kSampleRate));
  std::vector<float> folded(out->size(), 0.0f);
  // With a loop of 44100 frames, frame 44100 lands on 0 and so does frame 88200, so the last 11025
  // frames are a third layer on the sum. The folded size is even, which keeps left on left and
  // right on right.
  for (std::size_t i = 0; i < free->size(); ++i) folded[i % folded.size()] += (*free)[i];
  float worst = 0.0f;
  for (std::size_t i = 0; i < out->size(); ++i) worst = std::max(worst, std::fabs((*out)[i] - folded[i]));
  EXPECT_LT(worst, 2e-3f);
  // The crossing note itself starts at 0.75 s, so the first half second would be silent if the
  // tail were cut instead of folded.
  EXPECT_GT(peak_of(std::vector<float>(out->begin(), out->begin() + 2 * 22050)), 0.2f);
}

// The Doc has no sounds here, so "triangle" can only come from the built-in instruments. The exact
// one-beat size also shows that this instrument adds no tail.
TEST(RenderLayer, StandardWaveNamesFallBackToDefaultInstrument) {
  Doc doc;
  auto out =
      render_layer(layer_of("l", {Note::plain("triangle", 0, 0, 1)}), tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 2u * 22050u);
  EXPECT_GT(peak_of(*out), 0.05f);

  // A name that is neither in the document nor built in must fail the render and not turn into
  // silence.
  auto unknown =
      render_layer(layer_of("l", {Note::plain("nosuch", 0, 0, 1)}), tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown sound 'nosuch'");

  const auto inst = default_instrument("saw");
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->volume, 0.4f);
  EXPECT_EQ(inst->envelope.attack.time, 0.004f);
  EXPECT_EQ(inst->envelope.attack.curve, track::Curve::linear());
  EXPECT_EQ(inst->envelope.decay.time, 0.04f);
  // "square" is accepted as a harmonic's wave, yet has no default instrument.
  EXPECT_FALSE(default_instrument("square"));
}

// The sine peaks at 0.5 on a hard-panned side. In the centre each side gets 0.5 · √0.5, about
// 0.354, so the squares of the two sides still add up to 0.25 and the power stays the same across
// the pan range.
TEST(RenderLayer, PanSendsSoundToOneSide) {
  Doc doc;
  doc.sound("s", sine_sound());
  for (float pan : {-1.0f, 1.0f, 0.0f}) {
    track::Layer layer = layer_of("l", {Note::plain("s", 0, 0, 1)});
    layer.pan = pan;
    auto out = render_layer(layer, tempo120(), doc.bank, std::nullopt);
    ASSERT_TRUE(out);
    const float left = peak_of(channel(*out, 0)), right = peak_of(channel(*out, 1));
    const float expected_left = pan < 0 ? 0.5f : pan > 0 ? 0.0f : 0.5f * std::sqrt(0.5f);
    const float expected_right = pan < 0 ? 0.0f : pan > 0 ? 0.5f : 0.5f * std::sqrt(0.5f);
    EXPECT_NEAR(left, expected_left, 0.01f) << pan;
    EXPECT_NEAR(right, expected_right, 0.01f) << pan;
    if (pan < 0) {
      // Stricter than the tolerance above: hard left must leave the right channel at exactly zero.
      EXPECT_EQ(right, 0.0f);
    }
  }
}

// Covers a layer that includes itself and a pair that include each other. Both must return an
// error, as following the references would never end.
TEST(RenderLayer, CyclicSubtracksFail) {
  Doc doc;
  doc.sound("s", sine_sound());
  track::Layer self = layer_of("self", {});
  // The fields in order are the layer name, an optional sound, the start beat and the pitch
  // offset; the rest stay unset here.
  self.subtrack_instances.push_back({"self", std::nullopt, 0, 0, std::nullopt, {}, std::nullopt});
  track::Layer a = layer_of("a", {Note::plain("s", 0, 0, 1)});
  a.subtrack_instances.push_back({"b", std::nullopt, 1, 0, std::nullopt, {}, std::nullopt});
  track::Layer b = layer_of("b", {});
  b.subtrack_instances.push_back({"a", std::nullopt, 1, 0, std::nullopt, {}, std::nullopt});
  doc.layer(self);
  doc.layer(a);
  doc.layer(b);
  auto r = render_layer(doc.get_layer("self"), tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "cyclic subtrack 'self'");
  auto r2 = render_layer(doc.get_layer("a"), tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r2);
  // Only the kind is checked, so the test does not fix which layer of the a and b cycle the
  // message names.
  EXPECT_EQ(r2.error().kind, PlayerError::Kind::CyclicSubtrack);
}

// Checks the note list itself, before any audio: instance start and pitch are added to each note,
// and the instance's sound takes the place of the note's own.
TEST(Flatten, MotifsAndSubtracksPlaceTheirNotes) {
  Doc doc;
  // The notes have no sound of their own; each instance of the motif supplies it.
  doc.motif("m", {Note::plain("", 0, 0, 1), Note::plain("", 1, 2, 1), Note::plain("", 2, 4, 1)});
  track::Layer inner = layer_of("inner", {Note::plain("lead", 0.5f, 1, 1)});
  doc.layer(inner);
  track::Layer outer = layer_of("outer", {Note::plain("bass", 0, -12, 4)});
  // The trim keeps motif beats 1 to 5, which drops the note at beat 0.
  track::MotifInstance mi{"m", "pluck", 4.0f, 12.0f, std::nullopt, {}, track::Trim{1, 5}};
  track::NoteOverride skip;
  // The index counts the motif's notes before trimming. Counted afterwards, only 0 and 1 would
  // exist, nothing would be skipped and the list would hold four notes.
  skip.index = 2;
  skip.skip = true;
  mi.overrides.push_back(skip);
  outer.motif_instances.push_back(mi);
  outer.subtrack_instances.push_back(
      {"inner", std::string("bell"), 8.0f, 5.0f, std::nullopt, {}, std::nullopt});

  std::vector<PlacedNote> out;
  std::vector<std::string> stack;
  Voicing v{nullptr, 440.0f};
  ASSERT_TRUE(flatten_into(outer, 0, 0, std::nullopt, v, nullptr, doc.bank, stack, out));
  ASSERT_EQ(out.size(), 3u);  // bass; motif note 1 only (trimmed from 1, note 2 skipped); inner lead
  EXPECT_EQ(out[0].note.sound, "bass");
  EXPECT_EQ(out[1].note.sound, "pluck");
  // Trimming does not shift what is left: instance start 4 plus note start 1 gives 5, and pitch 12
  // plus 2 gives 14.
  EXPECT_EQ(out[1].note.start, 5.0f);
  EXPECT_EQ(out[1].note.pitch, 14.0f);
  EXPECT_EQ(out[2].note.sound, "bell");
  // 8 plus 0.5 for the start, and 5 plus 1 for the pitch.
  EXPECT_EQ(out[2].note.start, 8.5f);
  EXPECT_EQ(out[2].note.pitch, 6.0f);
  // The stack tracks the layers being entered, so a finished walk must leave it empty. The next
  // call reuses it.
  EXPECT_TRUE(stack.empty());

  track::Layer bad = layer_of("bad", {});
  bad.motif_instances.push_back({"nosuch", "s", 0, 0, std::nullopt, {}, std::nullopt});
  auto r = flatten_into(bad, 0, 0, std::nullopt, v, nullptr, doc.bank, stack, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown motif 'nosuch'");
}

TEST(RenderLayers, SoloAndMuteChooseWhatRenders) {
  Doc doc;
  doc.sound("s", sine_sound());
  std::vector<track::Layer> layers;
  for (int i = 0; i < 4; ++i)
    layers.push_back(layer_of("l" + std::to_string(i), {Note::plain("s", 0, 0, 1)}));
  layers[1].solo = true;
  layers[3].solo = true;
  layers[3].mute = true;
  std::vector<const track::Layer*> ptrs;
  for (auto& l : layers) ptrs.push_back(&l);
  // The flag turns solo and mute on. Layers left out keep an empty slot, so result i still belongs
  // to ptrs[i].
  auto r = render_layers_threaded(ptrs, doc.bank, std::nullopt, true, tempo120());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 4u);
  EXPECT_FALSE((*r)[0]);
  EXPECT_TRUE((*r)[1]);
  EXPECT_FALSE((*r)[2]);
  EXPECT_FALSE((*r)[3]);  // soloed but muted
  // With the flag off, solo and mute are ignored and all four layers render, the muted one
  // included.
  auto all = render_layers_threaded(ptrs, doc.bank, std::nullopt, false, tempo120());
  ASSERT_TRUE(all);
  for (const auto& b : *all) EXPECT_TRUE(b);
}

// Two layers fail for different reasons, and bad2 comes first in the list. Its error must be the
// one returned, however the workers happen to be timed. It has no notes, so this also shows that a
// missing reverb is an error in a silent layer.
TEST(RenderLayers, FirstErrorFailsTheCall) {
  Doc doc;
  doc.sound("s", sine_sound());
  track::Layer good = layer_of("good", {Note::plain("s", 0, 0, 1)});
  track::Layer bad = layer_of("bad", {Note::plain("missing", 0, 0, 1)});
  track::Layer bad2 = layer_of("bad2", {});
  bad2.effects.push_back(track::ReverbPresetRef{"hall"});
  std::vector<const track::Layer*> ptrs{&good, &bad2, &bad};
  auto r = render_layers_threaded(ptrs, doc.bank, std::nullopt, true, tempo120());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "unknown reverb 'hall'");
}

// Detune, volume jitter and noise are switched on because varying values could make two renders
// differ. Buffers are compared for exact equality, with no tolerance, between two threaded runs
// and a direct render.
TEST(RenderLayers, DeterministicOnOneThreadOrMany) {
  Doc doc;
  track::Sound s = sine_sound(0.5f);
  s.detune = 0.3f;
  s.vol_jitter = 0.2f;
  s.noise = 0.1f;
  s.vibrato = {5.0f, 0.2f, ""};
  doc.sound("s", s);
  std::vector<track::Layer> layers;
  for (int i = 0; i < 3; ++i) {
    track::Layer l = layer_of("l" + std::to_string(i), {});
    for (int k = 0; k < 8; ++k)
      l.notes.push_back(Note::plain("s", k * 0.5f, static_cast<float>(k + i), 0.5f));
    l.effects.push_back(track::Reverb{0.5f, 0.6f, 0.3f, 0.01f});
    layers.push_back(l);
  }
  std::vector<const track::Layer*> ptrs;
  for (auto& l : layers) ptrs.push_back(&l);
  auto threaded = render_layers_threaded(ptrs, doc.bank, std::nullopt, true, tempo120());
  auto again = render_layers_threaded(ptrs, doc.bank, std::nullopt, true, tempo120());
  ASSERT_TRUE(threaded);
  ASSERT_TRUE(again);
  for (std::size_t i = 0; i < layers.size(); ++i) {
    auto single = render_layer_buffer(layers[i], tempo120(), doc.bank, std::nullopt);
    ASSERT_TRUE(single);
    EXPECT_EQ(*single, *(*threaded)[i]) << i;
    EXPECT_EQ(*(*again)[i], *(*threaded)[i]) << i;
    // Equal infinities would pass the comparisons above, so finiteness is checked separately.
    for (float x : *single) ASSERT_TRUE(std::isfinite(x));
  }
  // The jitter itself is real: two notes differing only in start get different volumes.
  track::Layer a = layer_of("a", {Note::plain("s", 0, 0, 0.5f)});
  track::Layer b = layer_of("b", {Note::plain("s", 4, 0, 0.5f)});
  auto ra = render_layer(a, tempo120(), doc.bank, std::nullopt);
  auto rb = render_layer(b, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(ra && rb);
  EXPECT_NE(std::vector<float>(ra->begin(), ra->begin() + 2000),
            std::vector<float>(rb->end() - 2 * 22050, rb->end() - 2 * 22050 + 2000));
}

TEST(RenderLayers, CostGrowsWithNotesVoicesAndEffects) {
  // The workers start the costliest layers first; the estimate only has to rank them.
  Doc doc;
  doc.sound("s", sine_sound());
  track::Sound rich = sine_sound();
  rich.harmonics.push_back(track::Harmonic{"saw", 2.0f, 0.5f, 0.0f});
  rich.harmonics.push_back(track::Harmonic{"square", 3.0f, 0.2f, 0.0f});
  rich.filter.cutoff = 2000.0f;
  doc.sound("rich", rich);
  const auto cost = [&](const track::Layer& l) { return layer_render_cost(l, tempo120(), doc.bank); };
  const track::Layer one = layer_of("one", {Note::plain("s", 0, 0, 1)});
  track::Layer many = layer_of("many", {});
  for (int k = 0; k < 8; ++k) many.notes.push_back(Note::plain("s", k, 0, 1));
  const track::Layer rich_one = layer_of("rich_one", {Note::plain("rich", 0, 0, 1)});
  // Same note as in one, so only the effects can raise the cost.
  track::Layer effected = one;
  effected.effects = {track::Reverb{0.5f, 0.6f, 0.3f, 0.0f}, track::Lowpass{800.0f}};
  // It has a note of its own, so a cost of zero can only come from the cycle.
  track::Layer self = layer_of("self", {Note::plain("s", 0, 0, 1)});
  self.subtrack_instances.push_back({"self", std::nullopt, 0, 0, std::nullopt, {}, std::nullopt});
  doc.layer(self);

  EXPECT_EQ(cost(layer_of("empty", {})), 0.0);
  EXPECT_GT(cost(one), 0.0);
  EXPECT_GT(cost(many), cost(one));
  EXPECT_GT(cost(rich_one), cost(one));
  EXPECT_GT(cost(effected), cost(one));
  EXPECT_EQ(cost(doc.get_layer("self")), 0.0);  // fails when rendered
}

// Pitch counts steps of the five-note tuning, not semitones. Step 5 wraps to ratio 1 one period
// higher, so the root of 300 Hz becomes 600 Hz.
TEST(RenderLayer, VoicingFollowsNamedTuningAndRoot) {
  Doc doc;
  doc.sound("s", sine_sound());
  track::Tuning penta;
  penta.ratios = {1.0f, 1.2f, 4.0f / 3.0f, 1.5f, 1.8f};
  doc.sections.tunings.items.push_back({"penta", penta, {}});
  track::Layer layer = layer_of("l", {Note::plain("s", 0, 5, 2)});  // step 5 = one period up
  layer.tuning = "penta";
  layer.root = 300.0f;
  auto out = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  const auto left = channel(*out, 0);
  int crossings = 0;
  // Each cycle rises through zero once, and the note of two beats lasts one second, so the count
  // is the frequency in hertz. The margin of 2 allows for the cut at both ends.
  for (std::size_t i = 1; i < left.size(); ++i) crossings += left[i - 1] < 0 && left[i] >= 0;
  EXPECT_NEAR(crossings, 600, 2);  // 600 Hz for one second
}

// The latest end wins. The outer note ends at 4, the motif at 3 + 2 + 1.5 = 6.5 and the inner
// layer at 5 + 1 + 2 = 8.
TEST(SongLength, ExplicitOrLatestContent) {
  Doc doc;
  doc.motif("m", {Note::plain("", 0, 0, 1), Note::plain("", 2, 0, 1.5f)});
  track::Layer inner = layer_of("inner", {Note::plain("s", 1, 0, 2)});
  doc.layer(inner);
  track::Layer outer = layer_of("outer", {Note::plain("s", 0, 0, 4)});
  outer.motif_instances.push_back({"m", "s", 3, 0, std::nullopt, {}, std::nullopt});  // ends 6.5
  outer.subtrack_instances.push_back({"inner", std::nullopt, 5, 0, std::nullopt, {}, std::nullopt});  // 8
  // An unknown subtrack is passed over: it neither fails the measurement nor stretches it to beat
  // 50.
  outer.subtrack_instances.push_back({"nosuch", std::nullopt, 50, 0, std::nullopt, {}, std::nullopt});
  std::vector<std::string> stack;
  EXPECT_FLOAT_EQ(layer_content_end_recursive(doc.bank, outer, stack), 8.0f);
  EXPECT_EQ(layer_content_end_recursive(doc.bank, layer_of("e", {}), stack), 0.0f);

  track::Song song;
  const track::Layer* layers[] = {&outer};
  EXPECT_FLOAT_EQ(song_length(song, layers, doc.bank), 8.0f);
  // A length set on the song replaces the measured one.
  song.length = 16.0f;
  EXPECT_FLOAT_EQ(song_length(song, layers, doc.bank), 16.0f);
  EXPECT_EQ(song_length(track::Song{}, {}, doc.bank), 0.0f);

  // 16 beats are 8 s, and 8 · 44100 = 352800 frames. A negative beat is clamped to frame 0.
  EXPECT_EQ(song_end_frame(tempo120(), 16.0), 352800u);
  EXPECT_EQ(song_end_frame(tempo120(), -3.0), 0u);
}

TEST(PlayerError, Messages) {
  // Pins the exact wording, quotes included, as callers and other tests compare these texts.
  const std::pair<PlayerError, const char*> cases[] = {
      {PlayerError::sink(), "could not create sink"},
      {PlayerError::unknown_sound("a"), "unknown sound 'a'"},
      {PlayerError::unknown_song("a"), "unknown song 'a'"},
      {PlayerError::unknown_layer("a"), "unknown layer 'a'"},
      {PlayerError::no_jump(3), "no jump at index 3"},
      {PlayerError::unknown_motif("a"), "unknown motif 'a'"},
      {PlayerError::cyclic_subtrack("a"), "cyclic subtrack 'a'"},
      {PlayerError::unknown_reverb("a"), "unknown reverb 'a'"},
      {PlayerError::unknown_wave("a"), "unknown wave 'a'"},
      {PlayerError::unknown_voice("a"), "unknown voice 'a'"},
      {PlayerError::invalid_note_text("x"), "invalid note text: x"},
      {PlayerError::voice_note_without_text("orc"), "note on voice sound 'orc' has no text"},
      {PlayerError::open_sample("k.wav", "gone"), "could not open audio file 'k.wav': gone"},
      {PlayerError::decode_sample("k.wav", "bad"), "could not decode audio file 'k.wav': bad"},
      {PlayerError::read("eof"), "read error: eof"},
      {PlayerError::document("line 3: x"), "document error: line 3: x"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace music::render
