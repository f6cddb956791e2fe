/*
 * Checks how sample files become playable audio: decoding to mono, conversion to the engine's
 * rate, caching, resampling by pitch, and the choice of zone and path. The file-based tests write
 * small WAVs into a temporary directory, load them through a SampleCache or render them as a
 * layer, and compare lengths and values with figures worked out by hand. The remaining tests call
 * the resampling, zone and path functions directly on literal data and touch no disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "../../support/files.h"
#include "../../support/sound_file.h"
#include "music/render/samples.h"
#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class SampleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lumarel::testing::make_temp_dir("lumarel-samples");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a WAV of `frames` frames whose channel c holds (c + 1)·value(i).
  fs::path write_wav(const std::string& name, int rate, int channels, std::size_t frames,
                     float (*value)(std::size_t, int)) {
    const fs::path path = dir_ / name;
    std::vector<float> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels; ++c) data[i * channels + c] = static_cast<float>(c + 1) * value(i, rate);
    EXPECT_TRUE(lumarel::testing::write_sound_file(path, data, channels, rate));
    return path;
  }

  fs::path dir_;
};

float ramp(std::size_t i, int) {
  return static_cast<float>(i) * 1e-4f;
}
// The pitch is 441 Hz at whatever rate is passed, so one second holds 441 cycles both before and
// after a rate conversion.
float tone(std::size_t i, int rate) {
  return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 441.0 * static_cast<double>(i) / rate));
}

TEST_F(SampleFiles, DecodesDownmixesAndCaches) {
  const auto path = write_wav("stereo.wav", 44100, 2, 1000, ramp);
  SampleCache cache;
  auto a = load_sample(path, cache);
  ASSERT_TRUE(a);
  ASSERT_EQ((*a)->size(), 1000u);
  EXPECT_FLOAT_EQ((**a)[10], 1.5f * 10e-4f);  // mean of 1× and 2×
  auto b = load_sample(path, cache);
  ASSERT_TRUE(b);
  // Comparing addresses, not contents, shows that the second load shares the first buffer; a fresh
  // decode would hold equal samples elsewhere.
  EXPECT_EQ(a->get(), b->get());
}

TEST_F(SampleFiles, ConvertsRateTo44100) {
  const auto path = write_wav("low.wav", 22050, 1, 22050, tone);
  SampleCache cache;
  auto s = load_sample(path, cache);
  ASSERT_TRUE(s);
  EXPECT_NEAR(static_cast<double>((*s)->size()), double{util::kSampleRate}, 50.0);
  int crossings = 0;
  // Each cycle rises through zero once, so the count measures pitch: samples padded or repeated to
  // the right length without true conversion would miss 441.
  for (std::size_t i = 1; i < (*s)->size(); ++i) crossings += (**s)[i - 1] < 0 && (**s)[i] >= 0;
  EXPECT_NEAR(crossings, 441, 2);
}

TEST_F(SampleFiles, MissingAndBrokenFilesAreErrors) {
  SampleCache cache;
  auto missing = load_sample(dir_ / "nope.wav", cache);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PlayerError::Kind::OpenSample);
  EXPECT_NE(missing.error().message().find("could not open audio file '"), std::string::npos);
  {
    std::FILE* f = std::fopen((dir_ / "junk.wav").c_str(), "wb");
    std::fputs("this is not audio at all, not even close", f);
    // Closing flushes the buffered text, so the decoder meets the junk bytes and not an empty
    // file.
    std::fclose(f);
  }
  auto junk = load_sample(dir_ / "junk.wav", cache);
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().kind, PlayerError::Kind::DecodeSample);
}

TEST_F(SampleFiles, SampledNoteInLayerPlaysAtPitchSpeed) {
  write_wav("kick.wav", 44100, 1, 1000, ramp);
  Doc doc;
  track::Sound s;
  s.sample_zones.push_back(track::SampleZone{"kick.wav"});
  s.volume = 1.0f;
  doc.sound("kick", s);
  // Pitch 12 plays at twice the speed: 500 samples. The path resolves against the base directory.
  auto out = render_layer(layer_of("l", {track::Note::plain("kick", 0, 12, 1)}), tempo120(), doc.bank, dir_);
  ASSERT_TRUE(out);
  // Two channels of 500 frames: the sample runs out long before the one-beat note, which lasts
  // 22050 frames at 120 bpm.
  EXPECT_EQ(out->size(), 2u * 500u);
  auto missing = render_layer(layer_of("l", {track::Note::plain("kick", 0, 0, 1)}), tempo120(), doc.bank,
                              dir_ / "elsewhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, PlayerError::Kind::OpenSample);
}

TEST(Samples, ResampleWithVolume) {
  const std::vector<float> in{0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
  const std::vector<track::WavePoint> flat{{0, 2.0f, track::Curve::linear()}};
  // Speed 2 reads positions 0 and 2, and 5 / 2 rounds down to two samples. Volume 0.5 times the
  // envelope's 2.0 leaves the values unchanged.
  auto half = resample_with_volume(in, 2.0, 0.5f, flat);
  EXPECT_EQ(half, (std::vector<float>{0.0f, 2.0f}));
  auto slow = resample_with_volume(in, 0.5, 1.0f, flat);
  ASSERT_EQ(slow.size(), 10u);
  EXPECT_FLOAT_EQ(slow[1], 1.0f);  // halfway between 0 and 1, times 2
  EXPECT_FLOAT_EQ(slow[9], 8.0f);  // past the end: the last sample again
  // 5 / 100 would round down to nothing, but a non-empty input at a positive speed still yields
  // one sample.
  EXPECT_EQ(resample_with_volume(in, 100.0, 1.0f, flat).size(), 1u);
  EXPECT_TRUE(resample_with_volume(in, 0.0, 1.0f, flat).empty());
  EXPECT_TRUE(resample_with_volume({}, 1.0, 1.0f, flat).empty());
  EXPECT_EQ(resample_with_volume(in, 1.0, 1.0f, {}), std::vector<float>(5, 0.0f));  // empty envelope
}

TEST(Samples, SelectZoneAndResolvePath) {
  const std::vector<track::SampleZone> zones{{"a", -12, 0}, {"b", 0, 12}, {"c", 20, 30}};
  EXPECT_EQ(select_zone(zones, 0).path, "a");  // first holder wins
  EXPECT_EQ(select_zone(zones, 5).path, "b");
  EXPECT_EQ(select_zone(zones, 16).path, "b");  // 4 from b, 4 from c: the earlier
  // Pitch 17 lies in the gap between zones, 5 above b and 3 below c, so the nearer one is chosen.
  EXPECT_EQ(select_zone(zones, 17).path, "c");
  EXPECT_EQ(select_zone(zones, -40).path, "a");
  EXPECT_EQ(resolve_path(std::nullopt, "k.wav"), fs::path("k.wav"));
  EXPECT_EQ(resolve_path(fs::path("/songs"), "k.wav"), fs::path("/songs/k.wav"));
  EXPECT_EQ(resolve_path(fs::path("/songs"), "/abs/k.wav"), fs::path("/abs/k.wav"));
}

}  // namespace
}  // namespace music::render
