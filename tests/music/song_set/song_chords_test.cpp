// Every song of the main graph carries a chord track, and the track tells the harmony the song's audio
// holds: over each chord's stretch, in the bass and middle registers, the chord's root is among the three
// strongest pitch classes, and the chord's notes built on that root hold more of the energy than on all
// but at most two of the other roots. A recomposed song whose chord track was not kept true fails here. (The
// thirds are not held to it: several songs sound the other third in passing under a chord, a surge or an
// approach note.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/chroma.h"
#include "../../support/files.h"
#include "audio/main_graph.h"
#include "music/player/song_player.h"
#include "music/track/track.h"
#include "util/sample_rate.h"

namespace {

using lumarel::testing::at;
using lumarel::testing::chroma;
using lumarel::testing::rank_of;
using lumarel::testing::shape_rank;
using music::track::ChordThird;
using music::track::SongProgram;

std::string read_asset(const std::string& name) {
  return lumarel::testing::read_file(std::string(LUMAREL_SOURCE_DIR) + "/assets/tracks/" + name);
}

SongProgram main_graph() {
  std::vector<music::track::Source> sources;
  for (const char* name : audio::kMainGraphDocuments) sources.emplace_back(name, read_asset(name));
  auto program = SongProgram::from_sources(audio::kMainGraphEntry, sources);
  EXPECT_TRUE(program) << (program ? "" : program.error().message());
  return program ? std::move(*program) : SongProgram{};
}

// The song's pitched layers as they sound at its parameters' defaults, each at the volume it starts with;
// the beat (drums, ticks, shakers) is left out: its kicks and toms are pitched, not harmony.
std::vector<float> mix_at_defaults(const SongProgram& program, const music::track::Song& song,
                                   std::string_view name) {
  auto rendered = music::player::render_song_layers(program, name, {});
  EXPECT_TRUE(rendered) << name << ": " << (rendered ? "" : rendered.error().message());
  std::vector<float> mix;
  if (!rendered) return mix;
  for (std::size_t i = 0; i < rendered->buffers.size(); ++i) {
    const auto& buffer = rendered->buffers[i];
    const music::track::Layer* layer = program.resolve_layer(song.layers[i]);
    if (!buffer || !layer) continue;
    const std::string& layer_name = song.layers[i];
    if (layer_name.ends_with("_Drums") || layer_name.ends_with("_Ticks") || layer_name.ends_with("_Shaker"))
      continue;
    float volume = layer->volume;
    if (layer->volume_binding) {
      auto p = song.params.find(layer->volume_binding->param);
      volume = (p == song.params.end() ? 0.0f : p->second) * layer->volume_binding->scale;
    }
    if (mix.size() < buffer->size()) mix.resize(buffer->size(), 0.0f);
    for (std::size_t s = 0; s < buffer->size(); ++s) mix[s] += volume * (*buffer)[s];
  }
  return mix;
}

TEST(SongChords, EverySongsChordTrackIsTheHarmonyItsAudioHolds) {
  const SongProgram program = main_graph();
  for (const char* name : audio::kMainGraphSongs) {
    SCOPED_TRACE(name);
    const music::track::Song* song = program.resolve_song(name);
    const music::track::ChordTrack* track = program.resolve_chords(name);
    ASSERT_NE(song, nullptr);
    ASSERT_NE(track, nullptr) << "no chord track";
    ASSERT_FALSE(track->changes.empty());
    const std::vector<float> mix = mix_at_defaults(program, *song, name);
    const music::track::Tempo tempo{song->tempo.bpm, song->tempo.ratio, song->length.value_or(0)};
    const float length = *program.song_length(name);
    for (std::size_t k = 0; k < track->changes.size(); ++k) {
      const auto& change = track->changes[k];
      const float end = k + 1 < track->changes.size() ? track->changes[k + 1].beat : length;
      // The stretch of the chord, leaving out the first tenth, where the chord before rings out.
      const double from = tempo.seconds_at(change.beat + 0.1f * (end - change.beat));
      const double to = tempo.seconds_at(end);
      const auto a = static_cast<std::size_t>(from * util::kSampleRate) * 2;
      const auto b = std::min(static_cast<std::size_t>(to * util::kSampleRate) * 2, mix.size());
      ASSERT_LT(a, b);
      const auto c = chroma(std::span<const float>(mix).subspan(a, b - a), util::kSampleRate);
      const int root = change.chord.root;
      // Root and fifth, and the third the chord names.
      std::vector<int> shape{0, 7};
      if (change.chord.third != ChordThird::None)
        shape.push_back(change.chord.third == ChordThird::Minor ? 3 : 4);
      EXPECT_LE(rank_of(c, root), 2) << change.chord.name << " at beat " << change.beat;
      EXPECT_LE(shape_rank(c, root, shape), 2) << change.chord.name << " at beat " << change.beat;
    }
  }
}

}  // namespace
