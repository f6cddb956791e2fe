// A song set up by the song player's own setup (its first pass), its layers rendered (mute and solo
// honoured, the given parameters over the song's defaults), and mixed by the game's mixer pulled through
// an offline output: each layer at its binding's value or its volume, looping layers repeated from their
// loop start, master 1 and the mixer's soft clipper. For tools and tests that measure what the game plays.
//
//   LayerCache cache;
//   auto song = render_song(program, "verse", {{"combat", 1.0f}}, base, cache);
//   auto mix = mix_song(*song, song_volumes(*song, song->params));
//
// Offline only: rendering uses the shared render workers, as in the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/player/song_setup.h"
#include "music/render/error.h"
#include "music/render/render.h"
#include "music/track/program.h"
#include "util/result.h"

namespace music::analysis {

using SharedBuffer = std::shared_ptr<const render::LayerBuffer>;

// Rendered layer buffers kept across renders of the same program: a layer is rendered again only when a
// parameter its effects read has changed.
class LayerCache {
 public:
  SharedBuffer find(const std::string& key) const;
  void store(const std::string& key, SharedBuffer buffer);

 private:
  std::map<std::string, SharedBuffer, std::less<>> buffers_;
};

struct RenderedSong {
  std::string name;
  track::Tempo tempo;
  float length = 0.0f;                                           // beats
  std::uint64_t end_frame = 0;                                   // the frame where the song ends
  std::vector<const track::Layer*> layers;                       // as the song player's setup gives them
  std::shared_ptr<const std::vector<track::Layer>> pass_layers;  // what `layers` of a pass point into
  std::vector<SharedBuffer> buffers;  // per layer; null when muted, unsoloed or empty
  render::Params params;              // the parameters used: the given ones over the song's defaults

  // The interleaved sample index where a looping layer's loop starts; nullopt for other layers.
  std::optional<std::size_t> loop_start(std::size_t layer) const;
};

// The pass `pass` (0 the first) of a song whose passes differ, as a sequence of passes plays it: every
// alternate line and group at option pass mod its count.
util::Result<RenderedSong, render::PlayerError> render_song(const track::SongProgram& program,
                                                            std::string_view song,
                                                            const render::Params& params,
                                                            const std::optional<std::filesystem::path>& base,
                                                            LayerCache& cache, std::size_t pass = 0);

// How many passes of the song differ before they repeat as a sequence: the largest option count among
// its alternate lines and groups (1 when its passes are all alike).
std::size_t distinct_passes(const track::SongProgram& program, const track::Song& song);

// The layer's volume under `params`: its binding's parameter times scale (at least 0), else its volume.
float layer_volume(const track::Layer& layer, const render::Params& params);
// layer_volume of every layer of the song.
std::vector<float> song_volumes(const RenderedSong& song, const render::Params& params);

// The mix to the song's end frame, or on through the tails of layers that do not loop, each layer
// scaled by its entry of `volumes`; soft-clipped when `clip`.
std::vector<float> mix_song(const RenderedSong& song, const std::vector<float>& volumes, bool clip = true);

}  // namespace music::analysis
