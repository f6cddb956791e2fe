// Hostile and clumsy input reaching the renderer: beats, pitches and parameters past what a document may
// parse (built here in code), sample files that are not files or whose headers lie. Each must end in an
// error value or finite, bounded audio, never an overflow, an abort or a hang.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "../../support/files.h"
#include "../../support/sound_file.h"
#include "music/render/flatten.h"
#include "music/render/render.h"
#include "music/render/samples.h"
#include "music/synth/stereo.h"
#include "music/track/limits.h"
#include "render_fixture.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

using namespace testing;
namespace fs = std::filesystem;

bool all_finite(const std::vector<float>& b) {
  for (float x : b)
    if (!std::isfinite(x)) return false;
  return true;
}

TEST(Mixdown, FramesNearTheTopOf64BitsMixNothing) {
  // A start frame saturated from 1e30 beats used to wrap start + count and write before the buffer.
  std::vector<float> buffer(8, 0.0f);
  const std::vector<float> source(16, 1.0f);
  for (std::uint64_t start : {UINT64_MAX, UINT64_MAX - 4, track::kMaxSongFrames}) {
    synth::mix_mono_into_stereo(buffer, source, start, 1.0f, 1.0f);
    synth::mix_mono_into_stereo(buffer, source, start, 1.0f, 1.0f, UINT64_MAX);
  }
  EXPECT_EQ(buffer, std::vector<float>(8, 0.0f));
  // A source reaching past the longest layer is cut there.
  synth::mix_mono_into_stereo(buffer, source, track::kMaxSongFrames - 2, 1.0f, 1.0f);
  EXPECT_EQ(buffer.size(), 2 * track::kMaxSongFrames);
  EXPECT_EQ(buffer.back(), 1.0f);
}

TEST(RenderLimits, NotesAndLoopsPastTheLongestLayerAreErrors) {
  Doc doc;
  doc.sound("s", sine_sound());
  const std::pair<track::Note, const char*> cases[] = {
      {track::Note::plain("s", 1e30f, 0, 1), "too long: the note at beat 1e+30 ends at "},
      {track::Note::plain("s", 0, 0, 1e6f), "too long: the note at beat 0 ends at 500000 s, past the 600 s"},
      {track::Note::plain("s", 0, 0, std::numeric_limits<float>::infinity()), "too long: the note at beat 0"},
  };
  for (const auto& [note, message] : cases) {
    auto r = render_layer(layer_of("l", {note}), tempo120(), doc.bank, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PlayerError::Kind::TooLong);
    EXPECT_EQ(r.error().message().rfind(message, 0), 0u) << r.error().message();
  }
  track::Layer looped = layer_of("l", {});
  looped.loop = 1e6f;
  auto r = render_layer(looped, tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "too long: its loop ends at 500000 s, past the 600 s a layer may play");

  // Rendered as a song, the error names the layer.
  doc.layer(layer_of("drums", {track::Note::plain("s", 1e6f, 0, 1)}));
  const track::Layer* layers[] = {&doc.get_layer("drums")};
  auto threaded = render_layers_threaded(layers, doc.bank, std::nullopt, true, tempo120());
  ASSERT_FALSE(threaded);
  EXPECT_EQ(threaded.error().message().rfind("layer 'drums': too long: the note at beat 1e+06", 0), 0u)
      << threaded.error().message();
}

TEST(RenderLimits, PlacedNotesAreCountedAfterMotifsExpand) {
  Doc doc;
  doc.sound("s", sine_sound());
  std::vector<track::Note> many(track::kMaxNotesPerBlock, track::Note::plain("s", 0, 0, 0));
  doc.motif("m", many);
  track::Layer layer = layer_of("l", {});
  for (int i = 0; i < 3; ++i) {
    track::MotifInstance instance;
    instance.motif = "m";
    instance.sound = "s";
    layer.motif_instances.push_back(instance);
  }
  auto r = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "too long: more than 50000 notes once motifs and sub-tracks are placed");
}

// A chain of layers, each placing the next: `nested` levels of sub-tracks below the top layer "c0".
Doc subtrack_chain(std::size_t nested, std::size_t placements = 1) {
  Doc doc;
  doc.sound("s", sine_sound());
  for (std::size_t i = 0; i <= nested; ++i) {
    track::Layer layer =
        layer_of(std::string("c").append(std::to_string(i)), {track::Note::plain("s", 0, 0, 0.01f)});
    if (i < nested)
      for (std::size_t k = 0; k < placements; ++k) {
        track::SubtrackInstance instance;
        instance.layer = std::string("c").append(std::to_string(i + 1));
        layer.subtrack_instances.push_back(instance);
      }
    doc.layer(std::move(layer));
  }
  return doc;
}

TEST(RenderLimits, SubtracksNestAtMostTheDeepestALayerMayGo) {
  // Once a chain of 15,000 overflowed the stack of the flattener.
  for (std::size_t nested : {track::kMaxSubtrackDepth + 1, std::size_t{15000}}) {
    const Doc doc = subtrack_chain(nested);
    std::vector<std::string> stack;
    EXPECT_GT(layer_content_end_recursive(doc.bank, doc.get_layer("c0"), stack), 0.0f);
    auto r = render_layer(doc.get_layer("c0"), tempo120(), doc.bank, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "too long: sub-tracks nest deeper than 32 layers at 'c33'");
  }
  const Doc fits = subtrack_chain(track::kMaxSubtrackDepth);
  EXPECT_TRUE(render_layer(fits.get_layer("c0"), tempo120(), fits.bank, std::nullopt));
}

TEST(RenderLimits, LayersPlacingEachOtherTwiceOverStopAtTheInstanceLimit) {
  // 2^20 placements of empty-handed layers would take minutes to walk; the count stops it at once.
  Doc doc = subtrack_chain(20, 2);
  for (auto& item : doc.sections.layers.items) item.value.notes.clear();
  auto r = render_layer(doc.get_layer("c0"), tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "too long: more than 50000 motif and sub-track instances once sub-tracks are placed");
}

TEST(RenderLimits, ExtremeParametersGiveFiniteAudio) {
  // Pitch 1e30 or 1e4 and vibrato 1e9 once put NaN into the output WAV.
  struct Case {
    const char* what;
    float pitch;
    float vibrato_depth;
    float volume;
  };
  const Case cases[] = {{"pitch 1e30", 1e30f, 0, 1},
                        {"pitch 1e4", 1e4f, 0, 1},
                        {"pitch -1e4", -1e4f, 0, 1},
                        {"vibrato 1e9", 0, 1e9f, 1},
                        {"volume inf", 0, 0, std::numeric_limits<float>::infinity()},
                        {"pitch nan", std::nanf(""), 0, 1}};
  for (const Case& c : cases) {
    Doc doc;
    track::Sound sound = sine_sound(c.volume);
    sound.vibrato = {1e9f, c.vibrato_depth, {}};
    sound.filter.cutoff = 2000.0f;
    doc.sound("s", sound);
    track::Layer layer = layer_of("l", {track::Note::plain("s", 0, c.pitch, 1)});
    layer.effects.push_back(track::Reverb{4.0f, 1e9f, 1.0f, 0.0f});
    auto r = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message();
    EXPECT_TRUE(all_finite(*r)) << c.what;
  }
}

class HostileSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lumarel::testing::make_temp_dir("lumarel-hostile");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, int format, int rate, std::size_t frames) {
    const fs::path path = dir_ / name;
    const std::vector<float> data(frames, 0.25f);
    EXPECT_TRUE(lumarel::testing::write_sound_file(path, data, 1, rate, format)) << sf_strerror(nullptr);
    return path;
  }
  fs::path dir_;
};

TEST_F(HostileSamples, OnlyRegularFilesAreOpened) {
  const fs::path fifo = dir_ / "fifo.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {fifo, "could not open audio file '" + fifo.string() + "': not a regular file"},
      {"/dev/zero", "could not open audio file '/dev/zero': not a regular file"},
      {dir_, "could not open audio file '" + dir_.string() + "': is a directory"},
      {dir_ / "none.wav",
       "could not open audio file '" + (dir_ / "none.wav").string() + "': No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    SampleCache cache;
    auto r = load_sample(path, cache);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message(), message);
  }
}

TEST_F(HostileSamples, RatesAndLengthsOutsideTheLimitsAreRefused) {
  // A 1 Hz WAV once asked for 8.8 GB when converted to 44,100 Hz.
  SampleCache cache;
  auto slow = load_sample(write("slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100), cache);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().message(), "could not decode audio file '" + (dir_ / "slow.wav").string() +
                                        "': sample rate 1 Hz is outside 1000..768000 Hz");

  // A FLAC whose header claims 2^30 frames (a few hours) is refused before anything is allocated.
  const fs::path flac = write("long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 4096);
  {
    std::fstream f(flac, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char bytes[8];
    f.seekg(18);  // "fLaC", the block header, then STREAMINFO's rate, channels, depth and total frames
    f.read(reinterpret_cast<char*>(bytes), 8);
    std::uint64_t v = 0;
    for (unsigned char b : bytes) v = v << 8 | b;
    v = (v & ~((std::uint64_t{1} << 36) - 1)) | (std::uint64_t{1} << 30);
    for (int i = 7; i >= 0; --i, v >>= 8) bytes[i] = static_cast<unsigned char>(v);
    f.seekp(18);
    f.write(reinterpret_cast<char*>(bytes), 8);
  }
  auto lying = load_sample(flac, cache);
  ASSERT_FALSE(lying);
  EXPECT_EQ(lying.error().message(),
            "too long: audio file '" + flac.string() + "' is longer than the 600 s a sample may play");

  // A header within the limit that claims more than the file holds gives only what the file holds.
  const fs::path wav = write("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1000);
  {
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);  // the data chunk's size in a plain 44-byte header
    const std::uint32_t claimed = 44100u * 100u * 2u;
    f.write(reinterpret_cast<const char*>(&claimed), 4);
  }
  auto truncated = load_sample(wav, cache);
  if (truncated) {
    EXPECT_LE((*truncated)->size(), 1000u);
  } else {
    EXPECT_EQ(truncated.error().kind, PlayerError::Kind::DecodeSample);
  }
}

TEST_F(HostileSamples, CompressedFilesAreMeasuredByTheirDecoderNotTheirSize) {
  // Every FLAC was once refused: its 441,000 frames were checked against 160 KB as if it held PCM.
  for (const auto& [name, format] : {std::pair{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                     std::pair{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS}}) {
    SampleCache cache;
    const fs::path path = write(name, format, 44100, 441000);
    auto r = load_sample(path, cache);
    ASSERT_TRUE(r) << name << ": " << r.error().message();
    EXPECT_NEAR(static_cast<double>((*r)->size()), 441000.0, 2048.0) << name;
    EXPECT_NEAR(sample_file_frames(path).value_or(0.0), 441000.0, 2048.0) << name;
  }
}

TEST_F(HostileSamples, AWavDataChunkClaimingMoreThanTheFileHoldsIsAnError) {
  const fs::path wav = write("lying.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 100);
  {
    std::fstream f(wav, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(40);  // the data chunk's size in a plain 44-byte header
    const unsigned char claimed[4] = {0xf0, 0xff, 0xff, 0x7f};
    f.write(reinterpret_cast<const char*>(claimed), 4);
  }
  SampleCache cache;
  auto r = load_sample(wav, cache);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "could not decode audio file '" + wav.string() +
                                     "': the data chunk claims more bytes than the file holds");
  // The same file with its true size plays.
  SampleCache fresh;
  EXPECT_TRUE(load_sample(write("true.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 100), fresh));
}

TEST(RenderLimits, ResamplingNeverOutgrowsTheLongestLayer) {
  // Pitch −150 on a one-second sample once asked for 3.9 GB.
  const std::vector<float> second(util::kSampleRate, 0.5f);
  const std::vector<track::WavePoint> flat{{0, 1.0f, track::Curve::linear()}};
  const auto slowed = resample_with_volume(second, std::exp2(-150.0 / 12.0), 1.0f, flat);
  EXPECT_EQ(slowed.size(), track::kMaxSongFrames);
}

}  // namespace
}  // namespace music::render
