/*
 * Runs the mixer without an audio device: each test builds layers, pulls a number of frames and
 * compares single samples with values worked out by hand. make_mix wires a mixer to its shared
 * state and to the two channels that bring it stingers and followers, and the test keeps the other
 * ends. Volumes, positions and meters go through the shared state, while stingers and followers
 * are sent before the pull that should play them. Output is interleaved stereo, so the left sample
 * of frame f is at index 2 * f.
 */
#include "music/mixer/master_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "music/system/retire.h"
#include "util/sample_rate.h"

namespace {

using namespace music::mixer;

// A stereo buffer of `frames` frames, every sample `value`.
std::vector<float> constant(std::size_t frames, float value) {
  return std::vector<float>(frames * 2, value);
}

// A stereo buffer whose frame i holds (i + 1, -(i + 1)): positions are readable from the output.
std::vector<float> ramp(std::size_t frames, float scale = 1e-3f) {
  std::vector<float> b(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    // Counting from 1 tells frame 0 from silence, and the sign tells the channels apart. The scale
    // keeps the peak small: 44,100 frames at 1e-5 reach 0.441, below the 0.8 that soft_clip
    // returns unchanged.
    b[2 * i] = static_cast<float>(i + 1) * scale;
    b[2 * i + 1] = -static_cast<float>(i + 1) * scale;
  }
  return b;
}

// The shared state is owned jointly with the mixer, so a test can still read a follower's position
// through it after its mix has been moved into the channel.
struct Mix {
  std::shared_ptr<SharedMix> shared;
  StingerSender stingers;
  FollowerSender followers;
  std::unique_ptr<MasterMix> mix;
};

// The start frame sets the mixer's own count and does not move the layers, which take their start
// in their constructor. A test that begins at frame 100 therefore gives it twice.
Mix make_mix(std::vector<MixerLayer> layers, std::vector<float> volumes, std::uint64_t start = 0,
             std::optional<SongLoop> loop = {}, std::optional<std::uint64_t> follower_switch = {}) {
  auto shared = SharedMix::make(volumes, 1.0f);
  auto [ss, sr] = music::system::channel<PendingStinger>();
  auto [fs, fr] = music::system::channel<std::unique_ptr<MasterMix>>();
  auto mix = std::make_unique<MasterMix>(std::move(layers), shared, start, loop, follower_switch,
                                         std::move(sr), std::move(fr));
  return {shared, ss, fs, std::move(mix)};
}

std::vector<float> pull(MasterMix& m, std::size_t frames, std::size_t* got = nullptr) {
  std::vector<float> out(frames * 2, 0.0f);
  // read returns frames, not samples. A mixer that ends early gives a shorter vector, so check the
  // count before indexing near the end.
  std::size_t n = m.read(out);
  if (got) *got = n;
  out.resize(n * 2);
  return out;
}

class MasterMixTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned and its local mixers are gone, so it also covers what
  // their destruction retired.
  void TearDown() override { music::system::collect_retired(); }
};

TEST_F(MasterMixTest, VolumeStepIsSmoothedOnePolePerFrame) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(1000, 0.5f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {0.0f});
  m.shared->set_layer_volume(0, 1.0f);
  auto out = pull(*m.mix, 200);
  // After n frames the volume still lacks 0.995^n of the way: 0.995^200 is about 0.367, so the
  // sample is about 0.5 * 0.633 = 0.316. The steps shrink from 0.5 * 0.005 = 0.0025 on, which is
  // why 0.003 bounds them below.
  float expected = 0.5f * (1.0f - std::pow(0.995f, 200.0f));
  EXPECT_NEAR(out[2 * 199], expected, 1e-4f);
  // No click: every step is small.
  for (std::size_t i = 1; i < 200; ++i) EXPECT_LT(std::fabs(out[2 * i] - out[2 * (i - 1)]), 0.003f);
}

TEST_F(MasterMixTest, StingerLandsOnItsFrameAndPastStingersStartAtOnce) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(4000, 0.0f), false, 0, 100);
  Mix m = make_mix(std::move(layers), {1.0f}, 100);
  std::vector<float> impulse{0.25f, 0.125f};
  // Stinger frames are counted on the mixer's clock, not from the start of the pull: with a start
  // of 100, frame 150 comes out at index 50.
  m.stingers.send({std::make_unique<std::vector<float>>(impulse), 150});
  m.stingers.send({std::make_unique<std::vector<float>>(impulse), 50});  // already passed
  auto out = pull(*m.mix, 100);
  EXPECT_FLOAT_EQ(out[0], 0.25f);  // the late one starts at once
  EXPECT_FLOAT_EQ(out[1], 0.125f);
  for (std::size_t f = 1; f < 100; ++f) {
    float want = f == 50 ? 0.25f : 0.0f;
    EXPECT_FLOAT_EQ(out[2 * f], want) << "frame " << 100 + f;
  }
}

TEST_F(MasterMixTest, EndsAfterLongestLayerUnlessAFollowerIsExpected) {
  for (bool expects : {false, true}) {
    std::vector<MixerLayer> layers;
    layers.emplace_back(constant(30, 0.1f), false, 0, 0);
    layers.emplace_back(constant(50, 0.1f), false, 0, 0);
    Mix m = make_mix(std::move(layers), {1.0f, 1.0f});
    m.shared->set_expects_follower(expects);
    std::size_t got = 0;
    auto out = pull(*m.mix, 80, &got);
    if (expects) {
      // While a follower is expected the mixer fills the time after its last layer with silence
      // instead of ending, so all 80 frames arrive.
      EXPECT_EQ(got, 80u);
      EXPECT_FLOAT_EQ(out[2 * 79], 0.0f);
    } else {
      EXPECT_EQ(got, 50u);
      EXPECT_TRUE(m.mix->ended());
      EXPECT_FALSE(m.mix->next_sample().has_value());
      EXPECT_FALSE(m.followers.send(nullptr)) << "an ended mixer takes no follower";
    }
  }
}

TEST_F(MasterMixTest, LoopingLayersWrapSeamlesslyAndBadLoopStartsDoNotLoop) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(ramp(10), true, 0, 0);   // loops over its whole buffer
  layers.emplace_back(ramp(10), true, 10, 0);  // loop start at the end: plays once
  // The second layer is muted, so the output shows only how the first one wraps: frame 12 reads 12
  // % 10 + 1 = 3, that is 0.003.
  Mix m = make_mix(std::move(layers), {1.0f, 0.0f});
  auto out = pull(*m.mix, 25);
  for (std::size_t f = 0; f < 25; ++f) EXPECT_FLOAT_EQ(out[2 * f], static_cast<float>(f % 10 + 1) * 1e-3f);
  EXPECT_TRUE(m.mix->position_frames() == 25);
  MixerLayer once(ramp(10), true, 12, 0);
  // loop_start and position count samples, not frames. A start of 12 in a buffer of 10 frames is
  // clamped to 10 * 2 = 20, the end, which leaves no loop, so the layer is finished there although
  // looping was asked for.
  EXPECT_EQ(once.loop_start, 20u);
  once.position = 20;
  EXPECT_TRUE(once.finished());
}

TEST_F(MasterMixTest, LayerStartPastTheEndWrapsIntoItsLoop) {
  MixerLayer layer(ramp(10), true, 4, 13);  // loop frames 4..9; frame 13 -> 4 + (13 - 10) % 6 = 7
  // Frame 7 is sample 7 * 2 = 14.
  EXPECT_EQ(layer.position, 14u);
  MixerLayer plain(ramp(10), false, 0, 13);
  // Without a loop there is nothing to wrap into, so the position stops at the end of the buffer,
  // 10 * 2 samples.
  EXPECT_EQ(plain.position, 20u);
}

TEST_F(MasterMixTest, SongLoopJumpsBackAtItsEndFrame) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(ramp(100), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f}, 0, SongLoop{20, 40});
  auto out = pull(*m.mix, 60);
  EXPECT_FLOAT_EQ(out[2 * 39], 40e-3f);
  EXPECT_FLOAT_EQ(out[2 * 40], 21e-3f);  // frame 20 again
  // 40 frames up to the loop's end and 20 more from frame 20 bring the position to 40 again. The
  // jump back is made only when the next frame is mixed.
  EXPECT_EQ(m.shared->position_frames(), 40u);
  EXPECT_EQ(m.shared->elapsed_frames(), 60u);  // keeps counting across the loop
}

TEST_F(MasterMixTest, FollowerTakesOverOnTheFirstFrameAfterItArrives) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(100, 0.0f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f}, 0, {}, 30);
  m.shared->set_expects_follower(true);

  std::vector<MixerLayer> next_layers;
  std::vector<float> impulse = constant(10, 0.0f);
  impulse[0] = 1.0f;
  impulse[1] = 0.5f;
  next_layers.emplace_back(impulse, false, 0, 0);
  Mix next = make_mix(std::move(next_layers), {0.5f});

  auto before = pull(*m.mix, 40);  // passes frame 30 with no follower: continues
  EXPECT_EQ(m.shared->position_frames(), 40u);
  m.followers.send(std::move(next.mix));
  auto after = pull(*m.mix, 5);
  EXPECT_FLOAT_EQ(after[0], 0.5f);  // the follower's own first frame, with its own volume
  EXPECT_FLOAT_EQ(after[1], 0.25f);
  EXPECT_EQ(next.shared->position_frames(), 5u);
  // The mixer has become its follower and reports the follower's position, counted from that one's
  // own start, not 45.
  EXPECT_EQ(m.mix->position_frames(), 5u);
}

TEST_F(MasterMixTest, SampleExactHandOverAtTheSwitchFrame) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(64, 0.0f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f}, 0, {}, 64);
  m.shared->set_expects_follower(true);
  std::vector<float> impulse = constant(8, 0.0f);
  impulse[0] = impulse[1] = 0.7f;
  std::vector<MixerLayer> next_layers;
  next_layers.emplace_back(impulse, false, 0, 0);
  Mix next = make_mix(std::move(next_layers), {1.0f});
  m.followers.send(std::move(next.mix));
  // The first layer ends on the very frame of the switch, so a gap or an overlap of one frame
  // would move the impulse. The output may stop after 64 + 8 = 72 frames, when the follower's
  // layer is over, so the check goes no further.
  auto out = pull(*m.mix, 100);
  for (std::size_t f = 0; f < 72; ++f) EXPECT_FLOAT_EQ(out[2 * f], f == 64 ? 0.7f : 0.0f) << f;
}

TEST_F(MasterMixTest, SoftClipper) {
  // Equal bounds demand the exact value: up to 0.8 on either side the input passes unchanged. For
  // 100 the upper bound is 1.0 itself.
  struct Case {
    float in;
    float lo, hi;
  } cases[] = {{0.8f, 0.8f, 0.8f},    {-0.8f, -0.8f, -0.8f},    {0.3f, 0.3f, 0.3f},
               {1.5f, 0.9f, 0.9999f}, {-1.5f, -0.9999f, -0.9f}, {100.0f, 0.99f, 1.0f}};
  for (auto c : cases) {
    float y = soft_clip(c.in);
    EXPECT_GE(y, c.lo) << c.in;
    EXPECT_LE(y, c.hi) << c.in;
  }
  EXPECT_LT(soft_clip(1.5f), 1.0f);
}

TEST_F(MasterMixTest, MetersPublishEveryWindow) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(5000, 0.5f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f});
  // One frame short of a window nothing is published yet; the single frame pulled next completes
  // it. For a constant signal the peak and the RMS are the same.
  pull(*m.mix, MasterMix::kMeterWindow - 1);
  EXPECT_EQ(m.shared->layer_levels(0), (Levels{0, 0}));
  pull(*m.mix, 1);
  Levels l = m.shared->layer_levels(0);
  EXPECT_FLOAT_EQ(l.peak, 0.5f);
  EXPECT_NEAR(l.rms, 0.5f, 1e-5f);
  EXPECT_NEAR(m.shared->master_levels().rms, 0.5f, 1e-5f);
  // An index without a layer reads as silent levels and full volume instead of failing.
  EXPECT_EQ(m.shared->layer_levels(7), (Levels{0, 0}));
  EXPECT_FLOAT_EQ(m.shared->layer_volume(7), 1.0f);
}

TEST_F(MasterMixTest, SeekMovesLayersAndPositionAndDropsTheHeldSample) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(ramp(util::kSampleRate, 1e-5f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f});
  ASSERT_TRUE(m.mix->next_sample().has_value());  // holds the right sample of frame 0
  EXPECT_TRUE(m.mix->try_seek(0.5));
  EXPECT_EQ(m.shared->position_frames(), 22050u);
  // next_sample hands out one channel at a time. Had the seek kept the held sample, this call
  // would return the right side of frame 0, and the channels would be swapped from then on.
  EXPECT_FLOAT_EQ(*m.mix->next_sample(), 22051e-5f);  // left of frame 22050
  EXPECT_FLOAT_EQ(*m.mix->next_sample(), -22051e-5f);
}

}  // namespace

namespace {

// Mixer-level ducking: a constant layer makes the gain readable frame by frame.
TEST_F(MasterMixTest, SungStingerDucksTheLayersButNotItselfAndComesBack) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(4096, 0.4f), true, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f});
  // A "voice" of 0.1 s (4,410 frames, then 1,000 silent) starting at frame 10,000, and a plain
  // stinger of 0.01 s starting there too.
  std::vector<float> voice(2 * 5410, 0.0f);
  std::fill(voice.begin(), voice.begin() + 2 * 4410, 0.01f);
  ASSERT_EQ(sounding_frames(voice), 4410u);
  // The third value is how long the voice holds the duck. It leaves out the 1,000 silent frames,
  // so the music starts to come back at 14,410 and not at 15,410. The plain stinger has no such
  // value and ducks nothing.
  m.stingers.send({std::make_unique<std::vector<float>>(voice), 10000, sounding_frames(voice)});
  m.stingers.send({std::make_unique<std::vector<float>>(constant(441, 0.2f)), 10000});
  const auto out = pull(*m.mix, 40000);
  const auto at = [&](std::size_t frame) { return out[2 * frame]; };
  const std::uint64_t down = static_cast<std::uint64_t>(kDuckDownSeconds * util::kSampleRate);  // 2,205
  const std::uint64_t up = static_cast<std::uint64_t>(kDuckUpSeconds * util::kSampleRate);      // 17,640
  // The music has to be down when the voice starts, so the ramp begins 2,205 frames ahead, at
  // 7,795. Frame 7,794 is the last before it.
  EXPECT_FLOAT_EQ(at(10000 - down - 1), 0.4f);  // untouched before the ramp
  // Down by kDuckDb when the voice starts; the plain stinger on top is not ducked.
  EXPECT_NEAR(at(10000), 0.4f * kDuckGain + 0.2f + 0.01f, 1e-4f);
  EXPECT_NEAR(at(12000), 0.4f * kDuckGain + 0.01f, 1e-4f);
  EXPECT_NEAR(20 * std::log10((at(12000) - 0.01f) / 0.4f), kDuckDb, 0.01f);
  // Held until the last sounding frame, then back up over 0.4 s, without a step anywhere.
  EXPECT_NEAR(at(14409), 0.4f * kDuckGain + 0.01f, 1e-4f);
  // The gain rises in a straight line, so halfway up, at frame 23,230, it is the mean of 1 and
  // kDuckGain.
  EXPECT_NEAR(at(14410 + up / 2), 0.4f * (1.0f + kDuckGain) / 2, 1e-3f);
  EXPECT_NEAR(at(14410 + up + 10), 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(at(14410 + up + 100), 0.4f);
  for (std::size_t f = 1; f < 40000; ++f) {
    // Both stingers start at 10,000, the plain one ends after 441 frames and the voice after
    // 4,410. Those jumps exceed the limit by themselves and say nothing about the duck.
    if (f == 10000 || f == 10441 || f == 14410) continue;  // the stingers' own edges
    EXPECT_LT(std::fabs(at(f) - at(f - 1)), 1e-3f) << f;
  }
}

TEST_F(MasterMixTest, OverlappingVoicesDuckOnceAndStingersOutliveTheHandOver) {
  std::vector<MixerLayer> layers;
  layers.emplace_back(constant(100000, 0.4f), false, 0, 0);
  Mix m = make_mix(std::move(layers), {1.0f}, 0, {}, 5000);
  // Two overlapping voices: 3,000 to 6,000 and 5,000 to 9,000. The song changes at frame 5,000.
  m.stingers.send({std::make_unique<std::vector<float>>(constant(3000, 0.0f)), 3000, 3000});
  // The third value makes the duck, not the samples: the first voice is all zeros, yet it lowers
  // the layers. This one adds 0.05, so it can be heard across the switch.
  m.stingers.send({std::make_unique<std::vector<float>>(constant(4000, 0.05f)), 5000, 4000});
  std::vector<MixerLayer> next_layers;
  next_layers.emplace_back(constant(100000, 0.3f), false, 0, 0);
  // The follower's clock starts at 5,000 to carry on the outgoing song's count, while its layer
  // starts at its own frame 0.
  Mix next = make_mix(std::move(next_layers), {1.0f}, 5000);
  ASSERT_TRUE(m.followers.send(std::move(next.mix)));
  const auto out = pull(*m.mix, 30000);
  const auto at = [&](std::size_t frame) { return out[2 * frame]; };
  EXPECT_NEAR(at(4000), 0.4f * kDuckGain, 1e-4f);
  // The next song's layer comes in ducked and the second voice plays on in it.
  EXPECT_NEAR(at(5000), 0.3f * kDuckGain + 0.05f, 1e-4f);
  // The last frame of the second voice, long after the first ended at 6,000. The gain is still
  // kDuckGain, so the end of one voice does not release a duck another still holds.
  EXPECT_NEAR(at(8999), 0.3f * kDuckGain + 0.05f, 1e-4f);
  EXPECT_FLOAT_EQ(at(9000 + 17640 + 100), 0.3f);
}

}  // namespace
