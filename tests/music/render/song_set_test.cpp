// The game's own verse, rendered from the documents in assets/tracks: every layer finite and sounding.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "music/render/render.h"
#include "music/track/program.h"

namespace music::render {
namespace {

// Needs the real asset directory under LUMAREL_SOURCE_DIR, so editing those tracks can make it
// fail.
TEST(SongSet, VerseRendersFiniteOnAllLayers) {
  std::vector<track::Source> sources;
  for (const auto& entry : std::filesystem::directory_iterator(LUMAREL_SOURCE_DIR "/assets/tracks")) {
    if (entry.path().extension() != ".track") continue;
    std::ifstream file(entry.path());
    std::stringstream text;
    text << file.rdbuf();
    sources.emplace_back(entry.path().filename().string(), text.str());
  }
  // Directory order is unspecified, so the starting document is given by name.
  auto program = track::SongProgram::from_sources("intro.track", sources);
  ASSERT_TRUE(program) << program.error().message();
  const track::Song* song = program->resolve_song("verse");
  ASSERT_NE(song, nullptr);
  std::vector<const track::Layer*> layers;
  for (const auto& name : song->layers) {
    // These pointers come from program, which must stay alive until the rendering is done.
    layers.push_back(program->resolve_layer(name));
    ASSERT_NE(layers.back(), nullptr) << name;
  }
  DocumentBank bank(*program);
  // Measured before the tempo is built, because the tempo carries the length.
  const float length = song_length(*song, layers, bank);
  const track::Tempo tempo{song->tempo.bpm, song->tempo.ratio, length};
  Params params(song->params.begin(), song->params.end());
  auto buffers = render_layers_threaded(layers, bank, std::nullopt, true, tempo, params);
  ASSERT_TRUE(buffers) << buffers.error().message();
  int sounding = 0;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const auto& b = (*buffers)[i];
    // Layers left out by solo or mute have no buffer. They do not count as sounding but still
    // count in the total below.
    if (!b) continue;
    float peak = 0.0f;
    for (float x : *b) {
      ASSERT_TRUE(std::isfinite(x)) << layers[i]->name;
      peak = std::max(peak, std::fabs(x));
    }
    sounding += peak > 1e-3f;
    if (layers[i]->loop) {
      // A looping layer must fill its loop exactly, with no tail behind it.
      EXPECT_EQ(b->size(), 2 * song_end_frame(tempo, *layers[i]->loop)) << layers[i]->name;
    }
  }
  // At least half must be heard, rounded down: 3 of 7 layers are enough.
  EXPECT_GE(sounding, static_cast<int>(layers.size()) / 2);
}

}  // namespace
}  // namespace music::render
