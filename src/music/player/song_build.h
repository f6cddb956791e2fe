// Building a song: rendering its layers (on whatever thread calls, usually a song-preparation thread) and
// building the rendered song into its mixer, with what the player adopts once it becomes current. Also
// the tail an outgoing song leaves when it hands over on a line before its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "music/mixer/master_mix.h"
#include "music/mixer/shared_mix.h"
#include "music/player/song_setup.h"
#include "music/render/effects.h"
#include "music/render/error.h"
#include "music/render/render.h"
#include "music/track/program.h"
#include "music/track/subtitles.h"
#include "util/result.h"

namespace music::player {

// Where the outgoing song hands over before its end: the frame of that line in its mixer, and the volume
// each of its song layers plays at (0 for a layer without a mixer layer). Its layers are set up again
// from the program on the preparation thread.
struct HandOverLine {
  std::string song;
  std::optional<float> bpm;  // the tempo the outgoing song was entered at
  float skip = 0;
  PassPlan plan;  // the pass it plays
  std::uint64_t frame = 0;
  std::vector<float> volumes;
  // The line is the song's end and the next song is its own next pass, entered at its start, whose
  // looping layers begin with the tails of their own end folded back (render.h). Where the passes
  // differ, the outgoing pass's tail takes the place of that fold, so that the loop joins without a seam.
  bool replaces_fold = false;
};

// A song rendered ahead: its setup, one optional buffer per song layer, and what sounds over its first
// frames: the tail of the song it follows when it takes over on a line, and the transition phrase of the
// jump that leads to it (each empty when there is none).
struct PreparedSong {
  SongSetup setup;
  std::vector<std::optional<render::LayerBuffer>> buffers;
  std::vector<float> tail;
  std::vector<float> transition;
};

// A layer of one motif instance at beat 0 (volume 1, centred, root 440 Hz, no loop): how stingers and
// transition phrases are rendered.
track::Layer one_motif_layer(std::string_view motif, std::string_view sound, float transpose);

// Renders `name` entered `skip` beats in at `bpm`, with `live` over its defaults, playing the pass `plan`
// chooses; with a line, also the tail of the outgoing song from that line on; with `via`, the transition
// phrase at the new song's tempo. Blocks the calling thread (the layers render on the shared render
// workers).
util::Result<std::shared_ptr<PreparedSong>, render::PlayerError> prepare_song(
    const track::SongProgram& program, std::string_view name, float skip, std::optional<float> bpm,
    const render::Params& live, bool honour_mute_solo, const std::optional<std::filesystem::path>& base,
    const std::optional<HandOverLine>& line = std::nullopt, const PassPlan& plan = {},
    const std::optional<track::Via>& via = std::nullopt);

// A song's layers rendered exactly as the player renders a song before it plays it (the same code, on the
// calling thread and the shared render workers): `live` over the song's parameter defaults, its first
// pass. For benchmarks and tools that measure what entering a song costs.
struct RenderedLayers {
  // Per song layer, as render_layers_threaded gives them.
  std::vector<std::optional<render::LayerBuffer>> buffers;
  double seconds = 0.0;  // the song's length at its tempo
};
util::Result<RenderedLayers, render::PlayerError> render_song_layers(
    const track::SongProgram& program, std::string_view name, const render::Params& live,
    bool honour_mute_solo = true, const std::optional<std::filesystem::path>& base = std::nullopt);

// What the player takes over when a song becomes current, entered at once or handed over on its switch
// frame: the game-side ends of the song's mixer, and how its layers and tempo follow the parameters.
struct AdoptedSong {
  std::shared_ptr<mixer::SharedMix> shared;
  std::optional<mixer::StingerSender> stingers;
  std::optional<mixer::FollowerSender> followers;
  std::vector<std::optional<std::size_t>> layer_map;          // per song layer: its mixer layer, if rendered
  std::vector<std::optional<track::VolumeBinding>> bindings;  // per song layer
  std::vector<track::Subtitle> subtitles;
  std::optional<track::TempoParam> tempo_param;
  CurrentTempo tempo;
  float skip = 0;                             // the beat it was entered at
  PassPlan plan;                              // the pass it plays
  std::optional<std::uint64_t> switch_frame;  // the mixer's end switch frame; none for a song loop
  std::size_t buffer_bytes = 0;               // of the layer buffers in the song's mixer
};

// A rendered song built into its mixer, with what the player adopts when it becomes current.
struct BuiltSong {
  std::string name;
  std::unique_ptr<mixer::MasterMix> mixer;  // until handed to a sink or sent as a follower
  AdoptedSong adopted;
  std::optional<double> end_time;  // of the playback: none for a song that loops in its mixer
  std::size_t jump_ats = 0;        // of the song, each tried once per play
};

// The mixer is not yet in a sink: a song entered at once gets one, a follower is handed to the mixer that
// plays now. The buffers are moved out of `prepared`.
std::unique_ptr<BuiltSong> build_song(PreparedSong& prepared, const track::SongProgram& program,
                                      float master_volume, const render::Params& live);

// The outgoing song's layers from `line` on, rendered with only the notes that started before it: their
// releases and effect tails, at the layers' volumes, summed into one stereo buffer. It is what the song
// would still sound past the line without the notes that the line cuts off.
util::Result<std::vector<float>, render::PlayerError> render_outgoing_tail(
    const track::SongProgram& program, const HandOverLine& line, const render::Params& live,
    const std::optional<std::filesystem::path>& base);

}  // namespace music::player
