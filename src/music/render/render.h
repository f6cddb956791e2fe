// Layer rendering: one layer of a song document → one finished interleaved stereo buffer at 44,100 Hz.
//
// Songs are not synthesized live. Before a song is heard, every layer is flattened into placed notes
// (its own notes, its motif instances and its sub-track instances), each note is rendered (a synth
// Voice, a resampled sample file, or a sung phrase), summed with the layer's pan, run through the
// layer's effect chain and a DC blocker, and a looping layer's tails are folded back onto its loop so
// that its repeats join without a seam. The mixer then only sums buffers.
//
//   DocumentBank bank(program);
//   auto buffers = render_layers_threaded(layers, bank, program.base, true, tempo, params);
//
// Units: beats inside songs (converted with the song's tempo curve), semitones for pitch, seconds for
// sound times, frames of 44,100 per second; buffers interleave L, R (frame f at 2f and 2f + 1).
//
// Threads: rendering allocates freely and may run on any thread; render_layers_threaded renders the
// layers on the shared render workers (render_pool.h) and waits for them. The bank is only read. Denormals
// are flushed on every render thread. Rendering is deterministic: the same document gives bit-identical
// buffers on one thread or many.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "music/render/bank.h"
#include "music/render/effects.h"
#include "music/render/error.h"
#include "music/track/layer.h"
#include "music/track/song.h"
#include "util/result.h"

namespace music::render {

// Interleaved stereo f32 samples of one layer.
using LayerBuffer = std::vector<float>;

// The layer's notes summed into a stereo buffer (no effects), through the DC blocker. A looping layer's
// buffer is exactly song_end_frame(tempo, loop) frames and seamless: whatever sounds past the loop end
// (tails, releases) is added back from the loop start (the frame of its loop skip), so every repeat,
// the first pass included, carries the tail of the one before; notes starting past the loop end are not
// heard. Otherwise the buffer ends with its last sounding sample.
util::Result<LayerBuffer, PlayerError> render_layer(const track::Layer& layer, const track::Tempo& tempo,
                                                    const SoundBank& bank,
                                                    const std::optional<std::filesystem::path>& base);

// render_layer with the layer's effects resolved against the bank and tempo and applied before the DC
// blocker; "param" effects read `params` (live values over the song's defaults). A looping layer rings
// on past its loop end through its effects (echo and reverb tails) before the fold.
util::Result<LayerBuffer, PlayerError> render_layer_buffer(const track::Layer& layer,
                                                           const track::Tempo& tempo, const SoundBank& bank,
                                                           const std::optional<std::filesystem::path>& base,
                                                           const Params& params = {});

// One optional buffer per layer, in order, each rendered by render_layer_buffer on the render workers.
// With honour_mute_solo, muted layers, and unsoloed layers when any layer is soloed, stay empty.
// The first error (in layer order) fails the whole call.
util::Result<std::vector<std::optional<LayerBuffer>>, PlayerError> render_layers_threaded(
    std::span<const track::Layer* const> layers, const SoundBank& bank,
    const std::optional<std::filesystem::path>& base, bool honour_mute_solo, const track::Tempo& tempo,
    const Params& params = {});

// A rough measure of the work of rendering the layer (its synthesized note time weighted by the stages
// of each voice, and the time its effects run over), to start the costliest layers first. 0 for a layer
// that would fail to render.
double layer_render_cost(const track::Layer& layer, const track::Tempo& tempo, const SoundBank& bank);

// ---- Song length ----

// The latest end (beats) among the layer's notes, motif instances and sub-track instances (recursive;
// unknown or already-stacked sub-layers are ignored). 0 for an empty layer.
float layer_content_end_recursive(const SoundBank& bank, const track::Layer& layer,
                                  std::vector<std::string>& stack);

// The song's explicit length, else the greatest content end of its layers (0 when none).
float song_length(const track::Song& song, std::span<const track::Layer* const> layers,
                  const SoundBank& bank);

// Frames from the song start to `beats`: seconds_at(beats) clamped at 0, times 44,100, truncated and
// saturating.
std::uint64_t song_end_frame(const track::Tempo& tempo, double beats);

}  // namespace music::render
