// What rendering a song will cost, estimated from the document before anything is rendered, and the
// budgets a song must stay within (track/limits.h): the memory its layers hold once rendered and the
// synthesis work of rendering them. Each limit of a single note or layer can be within bounds while a
// song of many still takes gigabytes or minutes; the budget is the sum.
//
//   if (auto ok = check_song_budget(layers, tempo, bank, base); !ok) ...  // "too long: ..." / "too costly:
//   ..."
//
// The estimate walks a layer's motif and sub-track instances the way flattening does, without copying a
// note, so it is cheap however much the layer would expand; where flattening would fail (an unknown
// motif, a cycle, a limit) it stops counting and leaves the error to the render.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "music/render/bank.h"
#include "music/render/effects.h"
#include "music/render/error.h"
#include "music/track/layer.h"
#include "music/track/song.h"
#include "util/result.h"

namespace music::render {

struct RenderCost {
  // Bytes the render holds: the finished buffer, the placed notes, decoded and resampled samples.
  double bytes = 0.0;
  // Synthesis work, in stage-frames: each frame of a voice, a resampled sample or a singer, times the
  // stages it runs through (oscillators, filter, envelope lookups), plus the points of curves built.
  double work = 0.0;
};

// The cost of rendering one layer with its effects. Sample files are opened for their headers only.
RenderCost estimate_layer_cost(const track::Layer& layer, const track::Tempo& tempo, const SoundBank& bank,
                               const std::optional<std::filesystem::path>& base, const Params& params = {});

// The layers' costs summed against the song budgets: "too long: its layers would hold 7.1 GiB, past the
// 512 MiB a song may hold; the largest is layer 'pad' with 890 MiB" or "too costly: rendering would take
// 3.5e+12 stage-frames, past the 1e+10 a song may take; the costliest is layer 'choir' with ...".
// Null layers are skipped.
util::Result<void, PlayerError> check_song_budget(std::span<const track::Layer* const> layers,
                                                  const track::Tempo& tempo, const SoundBank& bank,
                                                  const std::optional<std::filesystem::path>& base,
                                                  const Params& params = {});

}  // namespace music::render
