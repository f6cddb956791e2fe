// Song budgets: songs within every per-note and per-layer limit whose sum would take gigabytes or
// minutes are refused before anything is rendered, naming the limit and the layer; the estimate holds at
// least what a render really holds.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../support/files.h"
#include "../../support/sound_file.h"
#include "music/render/budget.h"
#include "music/render/render.h"
#include "music/track/limits.h"
#include "render_fixture.h"

namespace music::render {
namespace {

using namespace testing;
namespace fs = std::filesystem;

std::string name_of(const char* prefix, std::size_t i) {
  return std::string(prefix).append(std::to_string(i));
}

// `count` layers "l0"... each made by `make`.
std::vector<const track::Layer*> add_layers(Doc& doc, std::size_t count, track::Layer (*make)(std::string)) {
  for (std::size_t i = 0; i < count; ++i) doc.layer(make(name_of("l", i)));
  std::vector<const track::Layer*> layers;
  for (std::size_t i = 0; i < count; ++i) layers.push_back(&doc.get_layer(name_of("l", i)));
  return layers;
}

track::MotifInstance placed(const std::string& motif, float start) {
  track::MotifInstance instance;
  instance.motif = motif;
  instance.sound.assign(1, 's');
  instance.start = start;
  return instance;
}

struct BudgetCase {
  const char* what;
  std::size_t layers;
  track::Layer (*layer)(std::string);
  void (*document)(Doc&);
  const char* message;  // the start of the error
};

class SongBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = lumarel::testing::make_temp_dir("lumarel-budget");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SongBudget, SongsPastTheBudgetAreRefusedBeforeRendering) {
  // Ten minutes at 1000 Hz: a small file that decodes to 26 million frames at 44,100 Hz.
  const std::vector<float> long_tone(599 * 1000, 0.1f);
  ASSERT_TRUE(lumarel::testing::write_sound_file(dir_ / "long.wav", long_tone, 1, 1000,
                                                 SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  const BudgetCase cases[] = {
      // Once 13.5 GB: 64 layers of one 590 s note (at 120 bpm, 1180 beats).
      {"long notes", 64,
       [](std::string name) { return layer_of(name, {track::Note::plain("s", 0, 0, 1180)}); }, [](Doc&) {},
       "too long: its layers would hold 12.4 GiB, past the 512 MiB a song may hold; the largest is "
       "layer 'l0' with 199 MiB"},
      // Once 7.9 GB: every placed note copies its 100,000 arpeggio offsets.
      {"arpeggio offsets", 1,
       [](std::string name) {
         track::Layer layer = layer_of(name, {});
         for (int i = 0; i < 20000; ++i) layer.motif_instances.push_back(placed("m", 0.01f * i));
         return layer;
       },
       [](Doc& doc) {
         track::Note note = track::Note::plain("", 0, 0, 0.01f);
         note.arpeggio = {std::vector<float>(100000, 3.0f), 10.0f};
         doc.motif("m", {note});
       },
       "too long: its layers would hold 7.4"},
      // Once 6.3 GB: each layer decodes the sample and resamples it whole.
      {"shared sample", 16,
       [](std::string name) { return layer_of(name, {track::Note::plain("smp", 0, 0, 1)}); },
       [](Doc& doc) {
         track::Sound sound;
         sound.sample_zones.push_back({"long.wav", -256.0f, 256.0f});
         doc.sound("smp", sound);
       },
       "too long: its layers would hold 6.3"},
      // Once 220 s of one core: 8 layers of 196 sung notes by 16 singers.
      {"choir", 8,
       [](std::string name) {
         std::vector<track::Note> notes;
         for (int k = 0; k < 196; ++k) {
           notes.push_back(track::Note::plain("choir", static_cast<float>(k), 0, 1));
           notes.back().text = "la";
         }
         return layer_of(name, notes);
       },
       [](Doc& doc) {
         track::Sound sound;
         sound.voice = track::SoundVoice{"ghost", {}, 16};
         doc.sound("choir", sound);
       },
       "too costly: rendering would take 5.32e+10 stage-frames of synthesis, past the 1e+10 a song may take; "
       "the costliest is layer 'l0' with 6.65e+09"},
      // Once past 240 s: one note of 1000-point curves repeated 1024 times, placed 35,000 times.
      {"repeated curves", 2,
       [](std::string name) {
         track::Layer layer = layer_of(name, {});
         for (int i = 0; i < 17500; ++i) layer.motif_instances.push_back(placed("m", 0.001f * i));
         return layer;
       },
       [](Doc& doc) {
         track::Note note = track::Note::plain("", 0, 0, 1);
         note.repeat = track::kMaxRepeat;
         for (int k = 0; k < 1000; ++k)
           note.volume_curve.push_back({k / 999.0f, 1.0f, track::Curve::linear()});
         doc.motif("m", {note});
       },
       "too costly: rendering would take 2.89e+11 stage-frames"},
  };
  for (const BudgetCase& c : cases) {
    Doc doc;
    doc.sound("s", sine_sound());
    c.document(doc);
    const auto layers = add_layers(doc, c.layers, c.layer);
    auto ok = check_song_budget(layers, tempo120(), doc.bank, dir_);
    ASSERT_FALSE(ok) << c.what;
    EXPECT_EQ(ok.error().message().rfind(c.message, 0), 0u) << c.what << ": " << ok.error().message();
    // The whole render stops there too, before a layer is rendered.
    auto rendered = render_layers_threaded(layers, doc.bank, dir_, false, tempo120());
    ASSERT_FALSE(rendered) << c.what;
    EXPECT_EQ(rendered.error(), ok.error()) << c.what;
  }
}

TEST(SongBudgetAlone, OneLayerRenderedAloneIsHeldToTheSongBudget) {
  // A stinger or a one-shot is one layer rendered without a song around it.
  Doc doc;
  doc.sound("s", sine_sound());
  track::Note note = track::Note::plain("", 0, 0, 0.01f);
  note.arpeggio = {std::vector<float>(100000, 3.0f), 10.0f};
  doc.motif("m", {note});
  track::Layer layer = layer_of("l", {});
  for (int i = 0; i < 20000; ++i) layer.motif_instances.push_back(placed("m", 0));
  auto r = render_layer(layer, tempo120(), doc.bank, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, PlayerError::Kind::TooLong);
}

TEST(SongBudgetEstimate, HoldsAtLeastWhatTheRenderHolds) {
  // An underestimate would let a song through that takes more than its budget.
  Doc doc;
  track::Sound pad = sine_sound();
  pad.envelope.release = {1.5f, track::Curve::linear()};
  doc.sound("pad", pad);
  track::Layer plain =
      layer_of("plain", {track::Note::plain("pad", 0, 0, 4), track::Note::plain("pad", 6, 3, 2)});
  track::Layer wet = plain;
  wet.name = "wet";
  wet.effects.push_back(track::Reverb{2.0f, 0.5f, 0.3f, 0.1f});
  track::Layer looped = plain;
  looped.name = "looped";
  looped.loop = 4.0f;
  for (const track::Layer& layer : {plain, wet, looped}) {
    auto buffer = render_layer_buffer(layer, tempo120(), doc.bank, std::nullopt);
    ASSERT_TRUE(buffer) << layer.name;
    const double held = static_cast<double>(buffer->size() * sizeof(float));
    const RenderCost cost = estimate_layer_cost(layer, tempo120(), doc.bank, std::nullopt);
    EXPECT_GE(cost.bytes, held) << layer.name;
    EXPECT_LE(cost.bytes, 4.0 * held + 1e6) << layer.name;
    EXPECT_GT(cost.work, 0.0) << layer.name;
  }
}

}  // namespace
}  // namespace music::render
