/*
 * Turns a song of a program into one stereo buffer in two stages. render_song resolves the layers,
 * settles tempo and parameters, and fetches each audible layer from the cache or renders it.
 * mix_song then sums those buffers with one volume per layer, so volumes can change without
 * rendering again. The layers, buffers and volumes are parallel lists joined by index, and a null
 * buffer marks a layer that adds nothing to the mix.
 */
#include "music/analysis/song_mix.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <variant>

#include "music/mixer/master_mix.h"
#include "music/render/bank.h"

namespace music::analysis {
namespace {

float param_value(const render::Params& params, const std::string& name) {
  const auto it = params.find(name);
  // A parameter nobody set reads as 0, both in cache keys and in bound volumes.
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
    // Hexadecimal notation writes the value exactly, so two settings that differ by the smallest
    // step still get different keys.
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
  // The index is checked before either list is read. A muted layer has no buffer and so no loop
  // start.
  if (layer >= layers.size() || !layers[layer]->loop || !buffers[layer]) return std::nullopt;
  const std::size_t size = buffers[layer]->size();
  // song_end_frame converts the skipped beats to a frame, doubled here to a sample index; a skip
  // past the end is held at the buffer's size.
  const std::size_t start = std::min(size, 2 * static_cast<std::size_t>(render::song_end_frame(
                                                   tempo, std::max(layers[layer]->loop_skip, 0.0f))));
  // At least one whole frame must remain, because mix_song reads at the loop start right after
  // wrapping without checking again.
  if (start + 2 > size) return std::nullopt;
  return start;
}

util::Result<RenderedSong, render::PlayerError> render_song(const track::SongProgram& program,
                                                            std::string_view name,
                                                            const render::Params& params,
                                                            const std::optional<std::filesystem::path>& base,
                                                            LayerCache& cache) {
  const track::Song* song = program.resolve_song(name);
  if (!song) return util::fail(render::PlayerError::unknown_song(std::string(name)));
  RenderedSong out;
  out.name = name;
  for (const std::string& layer_name : song->layers) {
    const track::Layer* layer = program.resolve_layer(layer_name);
    if (!layer) return util::fail(render::PlayerError::unknown_layer(layer_name));
    // The result holds these raw pointers without owning the layers, so they must outlive it.
    out.layers.push_back(layer);
  }
  // Tempo and length as the song player enters the song.
  const render::DocumentBank bank(program);
  out.length = std::max(render::song_length(*song, out.layers, bank), std::numeric_limits<float>::epsilon());
  // The lower limits keep tempo and length positive even when the song gives zero or negative
  // values.
  out.tempo = track::Tempo{std::max(song->tempo.bpm, 1.0f), std::max(song->tempo.ratio, 0.001f), out.length};
  out.end_frame = render::song_end_frame(out.tempo, out.length);
  out.params = render::Params(song->params.begin(), song->params.end());
  // Must happen before the cache keys are built below, since they read the merged values.
  for (const auto& [key, value] : params) out.params[key] = value;

  const bool any_solo =
      std::any_of(out.layers.begin(), out.layers.end(), [](const track::Layer* l) { return l->solo; });
  out.buffers.resize(out.layers.size());
  std::vector<const track::Layer*> missing;
  std::vector<std::size_t> missing_index;
  std::vector<std::string> keys(out.layers.size());
  for (std::size_t i = 0; i < out.layers.size(); ++i) {
    const track::Layer& layer = *out.layers[i];
    // Mute wins over solo, and one soloed layer silences all layers that are not soloed. Skipped
    // layers keep an empty key and a null buffer.
    if (layer.mute || (any_solo && !layer.solo)) continue;
    keys[i] = cache_key(layer, song->layers[i], out.params);
    out.buffers[i] = cache.find(keys[i]);
    if (!out.buffers[i]) {
      missing.push_back(&layer);
      // Remembers where the k-th rendered buffer belongs. If layer 0 is cached, 1 muted and 2 not
      // cached, missing_index is {2} and the first result goes to slot 2.
      missing_index.push_back(i);
    }
  }
  if (!missing.empty()) {
    auto rendered = render::render_layers_threaded(missing, bank, base, false, out.tempo, out.params);
    // Nothing has been stored yet, so a failed render leaves the cache as it was.
    if (!rendered) return util::fail(rendered.error());
    for (std::size_t k = 0; k < missing.size(); ++k) {
      // The samples are moved, not copied; the cache and the song then share one immutable buffer.
      auto buffer = std::make_shared<const render::LayerBuffer>(std::move(*(*rendered)[k]));
      cache.store(keys[missing_index[k]], buffer);
      out.buffers[missing_index[k]] = std::move(buffer);
    }
  }
  // Done after storing, so the cache still holds the empty buffer and the layer is not rendered
  // again next time.
  for (auto& buffer : out.buffers) {
    if (buffer && buffer->empty()) buffer = nullptr;
  }
  return out;
}

float layer_volume(const track::Layer& layer, const render::Params& params) {
  if (!layer.volume_binding) return layer.volume;
  // A binding replaces the layer's own volume entirely. A parameter of 0.5 with scale 0.8 gives
  // 0.4, and a negative product gives 0.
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
    // Looping layers do not lengthen the mix, as they are cut at the song's end frame.
    if (song.buffers[i] && !song.layers[i]->loop)
      frames = std::max<std::uint64_t>(frames, song.buffers[i]->size() / 2);
  }
  std::vector<float> mix(2 * frames, 0.0f);
  for (std::size_t i = 0; i < song.layers.size(); ++i) {
    // A layer without an entry in volumes is left out, just like one at volume 0.
    if (!song.buffers[i] || i >= volumes.size() || volumes[i] == 0.0f) continue;
    const std::vector<float>& buffer = *song.buffers[i];
    const float volume = volumes[i];
    const std::optional<std::size_t> loop_start = song.loop_start(i);
    // A looping layer repeats from its loop start until the song ends, as in the mixer.
    const std::size_t span = loop_start ? 2 * static_cast<std::size_t>(song.end_frame) : buffer.size();
    std::size_t pos = 0;
    for (std::size_t s = 0; s < span && s < mix.size(); s += 2) {
      // With 10 samples and a loop start of 4, pos runs 0 to 8, then 4, 6, 8 and again from 4.
      if (pos + 2 > buffer.size()) {
        if (!loop_start) break;
        pos = *loop_start;
      }
      mix[s] += buffer[pos] * volume;
      mix[s + 1] += buffer[pos + 1] * volume;
      pos += 2;
    }
  }
  if (clip) {
    // Clipping applies to the finished sum, since layers that are each in range can exceed it
    // together.
    for (float& x : mix) x = mixer::soft_clip(x);
  }
  return mix;
}

}  // namespace music::analysis
