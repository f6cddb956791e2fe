/*
 * Checks how a layer's effect chain is prepared and run. apply_layer_effects first turns
 * tempo-synced and preset entries into plain effects, or returns an error; apply_effects then
 * processes an interleaved stereo buffer in place, taking parameter values from a map. The last
 * test goes through render_layer_buffer, so the chain acts on a rendered note.
 */
#include "music/render/effects.h"

#include <gtest/gtest.h>

#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;

TEST(LayerEffects, ResolvesDelaySyncAndPresets) {
  Doc doc;
  doc.reverb("hall", track::ReverbPreset{0.8f, 0.7f, 0.4f, 0.02f});
  const std::vector<track::Effect> chain{track::DelaySync{0.5f, 0.3f, 0.2f}, track::ReverbPresetRef{"hall"},
                                         track::Lowpass{900.0f}};
  auto r = apply_layer_effects(chain, doc.bank, tempo120());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 3u);
  // At 120 BPM a beat lasts 0.5 s, so a delay of 0.5 beats becomes 0.25 s; feedback and mix carry
  // over.
  EXPECT_EQ(std::get<track::Echo>((*r)[0]), (track::Echo{0.25f, 0.3f, 0.2f}));
  EXPECT_EQ(std::get<track::Reverb>((*r)[1]), (track::Reverb{0.8f, 0.7f, 0.4f, 0.02f}));
  EXPECT_EQ(std::get<track::Lowpass>((*r)[2]).cutoff, 900.0f);

  auto missing = apply_layer_effects({track::ReverbPresetRef{"cave"}}, doc.bank, tempo120());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "unknown reverb 'cave'");
}

TEST(LayerEffects, ChainRunsInOrderAndReadsParams) {
  std::vector<float> tone(2 * 4410);
  // i / 2 is the frame, so both channels carry the same square wave with a 20-frame period, 2205
  // Hz at 44,100 Hz.
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 2) % 20 < 10 ? 0.5f : -0.5f;
  auto untouched = tone;
  apply_effects(untouched, {}, util::kSampleRate, {});
  EXPECT_EQ(untouched, tone);

  // "lowpass param" reads its parameter once: at 0 the minimum cutoff (0 Hz) silences, at 1 it passes.
  const std::vector<track::Effect> chain{track::LowpassParam{"focus", 0.0f, 20000.0f}};
  auto closed = tone;
  // With no "focus" in the map the parameter reads as 0.
  apply_effects(closed, chain, util::kSampleRate, {});
  EXPECT_EQ(peak_of(closed), 0.0f);
  auto open = tone;
  apply_effects(open, chain, util::kSampleRate, {{"focus", 1.0f}});
  EXPECT_GT(peak_of(open), 0.4f);

  // Order matters: a bitcrusher after a gain-reducing tremolo quantizes the reduced signal.
  auto a = tone, b = tone;
  apply_effects(a, {track::TremoloEffect{3.0f, 0.7f}, track::Bitcrusher{2.0f}}, util::kSampleRate, {});
  apply_effects(b, {track::Bitcrusher{2.0f}, track::TremoloEffect{3.0f, 0.7f}}, util::kSampleRate, {});
  EXPECT_NE(a, b);
  // Two bits give steps of 1/4: a sample reduced to 0.3 becomes round(1.2)/4 = 0.25.
  for (float x : a) EXPECT_EQ(x * 4.0f, std::round(x * 4.0f));
}

TEST(LayerEffects, RenderedLayerWithLowpassZeroIsSilent) {
  Doc doc;
  doc.sound("s", sine_sound());
  track::Layer layer = layer_of("l", {track::Note::plain("s", 0, 0, 1)});
  layer.effects.push_back(track::Lowpass{0.0f});
  auto out = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_TRUE(out);
  // One beat is 22050 stereo frames; checking the length keeps an empty buffer from passing as
  // silence.
  EXPECT_EQ(out->size(), 2u * 22050u);
  EXPECT_EQ(peak_of(*out), 0.0f);
}

}  // namespace
}  // namespace music::render
