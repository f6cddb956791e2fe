/*
 * Turns a song of a parsed program into one stereo buffer without playing it. render_song picks
 * the pass, sets the song up, takes each audible layer from the LayerCache and renders the rest in
 * one batch; song_volumes then reads one volume per layer, and mix_song feeds buffers and volumes
 * to the mixer. The stages share the layer index: `layers`, `buffers` and the volumes line up
 * entry by entry, with a null buffer where a layer does not sound, so none of them may be
 * compacted alone.
 */
#include "music/analysis/song_mix.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <variant>

#include "music/mixer/master_mix.h"
#include "music/mixer/shared_mix.h"
#include "music/player/song_setup.h"
#include "music/render/bank.h"
#include "music/system/channel.h"
#include "music/system/sound_system.h"

namespace music::analysis {
namespace {

// A parameter that is not in the map reads as 0, both in cache keys and in bound volumes.
float param_value(const render::Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? 0.0f : it->second;
}

// The layer's name and the values of every parameter its effects read: what its buffer depends on.
std::string cache_key(const track::Layer& layer, std::string_view name, const render::Params& params) {
  std::string key(name);
  for (const track::Effect& effect : layer.effects) {
    const std::string* param = nullptr;
    if (const auto* low = std::get_if<track::LowpassParam>(&effect)) param = &low->param;
    if (const auto* high = std::get_if<track::HighpassParam>(&effect)) param = &high->param;
    if (!param) continue;
    char value[32];
    // Hexadecimal floating point keeps the value exact, so two nearly equal settings cannot round
    // to one key and share a buffer. A layer "pad" with a lowpass on "combat" at 0.5 gets a key
    // like "pad", a newline, then "combat=0x1p-1".
    std::snprintf(value, sizeof value, "%a", static_cast<double>(param_value(params, *param)));
    key += '\n' + *param + '=' + value;
  }
  return key;
}

}  // namespace

SharedBuffer LayerCache::find(const std::string& key) const {
  const auto it = buffers_.find(key);
  return it == buffers_.end() ? nullptr : it->second;
}

void LayerCache::store(const std::string& key, SharedBuffer buffer) {
  buffers_[key] = std::move(buffer);
}

std::optional<std::size_t> RenderedSong::loop_start(std::size_t layer) const {
  if (layer >= layers.size() || !layers[layer]->loop || !buffers[layer]) return std::nullopt;
  const std::size_t size = buffers[layer]->size();
  // Frames are doubled because the buffer holds two samples per frame. A skip beyond the end is
  // held at the buffer size, which the check below turns into nullopt.
  const std::size_t start = std::min(size, 2 * static_cast<std::size_t>(render::song_end_frame(
                                                   tempo, std::max(layers[layer]->loop_skip, 0.0f))));
  // At least one whole frame must remain to loop: of 1000 samples, a start at 998 is accepted and
  // one at 1000 is not.
  if (start + 2 > size) return std::nullopt;
  return start;
}

util::Result<RenderedSong, render::PlayerError> render_song(const track::SongProgram& program,
                                                            std::string_view name,
                                                            const render::Params& params,
                                                            const std::optional<std::filesystem::path>& base,
                                                            LayerCache& cache, std::size_t pass) {
  // Layers, tempo, length and end exactly as the song player sets the song up.
  const track::Song* named = program.resolve_song(name);
  // Pass 0 and a name that does not resolve both get the default plan; setup_song still runs for
  // the latter.
  const player::PassPlan plan =
      named && pass > 0 ? player::sequence_pass(program, *named, pass) : player::PassPlan{};
  auto setup = player::setup_song(program, name, 0.0f, std::nullopt, plan);
  if (!setup) return util::fail(setup.error());
  const track::Song* song = setup->song;
  RenderedSong out;
  out.name = name;
  out.layers = setup->layers;
  // Shares ownership of the layers made for a pass, so the raw pointers in `layers` outlive
  // `setup`.
  out.pass_layers = setup->pass_layers;
  out.length = setup->tempo.length;
  out.tempo = setup->tempo.curve();
  out.end_frame = setup->end_frame;
  out.params = player::effective_params(song->params, params);
  const render::DocumentBank bank(program);

  // A muted layer counts here too: if it is the soloed one, it stays silent and still silences
  // every layer without solo.
  const bool any_solo =
      std::any_of(out.layers.begin(), out.layers.end(), [](const track::Layer* l) { return l->solo; });
  out.buffers.resize(out.layers.size());
  std::vector<const track::Layer*> missing;
  // missing_index[k] is the song index of missing[k], which leads each rendered buffer back to its
  // layer and key.
  std::vector<std::size_t> missing_index;
  std::vector<std::string> keys(out.layers.size());
  for (std::size_t i = 0; i < out.layers.size(); ++i) {
    const track::Layer& layer = *out.layers[i];
    if (layer.mute || (any_solo && !layer.solo)) continue;
    keys[i] = cache_key(layer, layer.name, out.params);
    // A pass of a layer with alternates is a layer of its own.
    if (i < plan.groups.size() && !plan.groups[i].empty()) {
      // Choices 1 and 0 append a line "pass 1 0", so this pass neither reuses nor overwrites the
      // buffer of another choice.
      keys[i] += "\npass";
      for (std::size_t choice : plan.groups[i]) keys[i] += ' ' + std::to_string(choice);
    }
    out.buffers[i] = cache.find(keys[i]);
    if (!out.buffers[i]) {
      missing.push_back(&layer);
      missing_index.push_back(i);
    }
  }
  if (!missing.empty()) {
    // The whole batch succeeds or the function returns here, before anything is stored, so a
    // failed render leaves the cache as it was.
    auto rendered = render::render_layers_threaded(missing, bank, base, false, out.tempo, out.params);
    if (!rendered) return util::fail(rendered.error());
    for (std::size_t k = 0; k < missing.size(); ++k) {
      auto buffer = std::make_shared<const render::LayerBuffer>(std::move(*(*rendered)[k]));
      cache.store(keys[missing_index[k]], buffer);
      out.buffers[missing_index[k]] = std::move(buffer);
    }
  }
  // This runs after storing, so the cache keeps the empty buffer and a later call finds it instead
  // of rendering the layer again, while callers need only test for null.
  for (auto& buffer : out.buffers) {
    if (buffer && buffer->empty()) buffer = nullptr;
  }
  return out;
}

std::size_t distinct_passes(const track::SongProgram& program, const track::Song& song) {
  std::size_t passes = 1;
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    // The written layer is itself an option: a line with two alternates has three names and so
    // gives at least 3 passes. Names that do not resolve add no groups below.
    std::vector<std::string> names{song.layers[i]};
    if (auto alt = song.layer_alternates.find(i); alt != song.layer_alternates.end()) {
      names.insert(names.end(), alt->second.begin(), alt->second.end());
      passes = std::max(passes, names.size());
    }
    for (const std::string& name : names)
      if (const track::Layer* layer = program.resolve_layer(name))
        for (const auto& group : layer->alternates) passes = std::max(passes, group.size());
  }
  return passes;
}

float layer_volume(const track::Layer& layer, const render::Params& params) {
  if (!layer.volume_binding) return layer.volume;
  // A parameter at 0.5 with scale 0.8 gives 0.4; a negative product becomes 0, which mix_song
  // leaves out.
  return std::max(param_value(params, layer.volume_binding->param) * layer.volume_binding->scale, 0.0f);
}

std::vector<float> song_volumes(const RenderedSong& song, const render::Params& params) {
  std::vector<float> volumes;
  for (const track::Layer* layer : song.layers) volumes.push_back(layer_volume(*layer, params));
  return volumes;
}

std::vector<float> mix_song(const RenderedSong& song, const std::vector<float>& volumes, bool clip) {
  std::uint64_t frames = song.end_frame;
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    // Samples are halved to frames. With the end at frame 88,200, a one-shot of 200,000 samples
    // extends the mix to 100,000 frames. Volumes are not consulted, so turning a layer down does
    // not change the length.
    if (song.buffers[i] && !song.layers[i]->loop)
      frames = std::max<std::uint64_t>(frames, song.buffers[i]->size() / 2);
  }
  // The game's mixer, pulled through an offline output: layers at their volumes from the first frame on,
  // looping layers repeating from their loop start, the master volume and the soft clipper.
  std::vector<mixer::MixerLayer> layers;
  // Filled in step with `layers`, since skipped entries shift the positions: entry k here belongs
  // to mixer layer k, not to song layer k.
  std::vector<float> mixed_volumes;
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    if (!song.buffers[i] || i >= volumes.size() || volumes[i] == 0.0f) continue;
    const track::Layer& layer = *song.layers[i];
    layers.emplace_back(*song.buffers[i], layer.loop.has_value(),
                        player::frames_at(song.tempo, std::max(layer.loop_skip, 0.0f)), 0);
    mixed_volumes.push_back(volumes[i]);
  }
  // Unclipped: the mix goes through at a sixteenth, below the clipper's knee, and comes back exactly
  // (a power of two scales floats without rounding).
  constexpr float kBelowTheKnee = 1.0f / 16.0f;
  auto shared = mixer::SharedMix::make(mixed_volumes, clip ? 1.0f : kBelowTheKnee);
  // Nothing is sent on either channel, so the mix holds only the song's layers.
  auto [stingers, stinger_rx] = system::channel<mixer::PendingStinger>();
  auto [followers, follower_rx] = system::channel<std::unique_ptr<mixer::MasterMix>>();
  auto mix = std::make_unique<mixer::MasterMix>(std::move(layers), shared, 0, std::nullopt, std::nullopt,
                                                std::move(stinger_rx), std::move(follower_rx));
  system::SoundSystem sound = system::SoundSystem::offline();
  system::OfflineOutput output = *sound.offline_output();
  auto sink = sound.create_sink(std::move(mix));
  std::vector<float> out = output.pull(frames);
  // Undoes the scaling: a peak of 2.0 passes as 0.125 and returns as 2.0, so an unclipped mix may
  // exceed 1.
  if (!clip)
    for (float& x : out) x /= kBelowTheKnee;
  return out;
}

}  // namespace music::analysis
