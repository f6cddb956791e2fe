// Passes that differ: alternates that a song's passes choose between, without adding songs to the graph.
//
//   ## verse_Lead                   in a layer block: a clip line and the "|" lines after it are one group;
//   @passes random                  each pass plays one of them ("|" alone: nothing, that pass)
//   motif lead_a 8 lead
//   | motif lead_b 8 lead
//   | lead 8 12 4
//   |
//
//   ## verse                        in a song block: one "@layer" line names alternate layers
//   @passes plays
//   @layer verse_Pad | verse_Pad_b
//
// How a pass chooses, for a layer's groups or a song's layer lines: "sequence" (the default) goes round
// the options in order, pass after pass; "plays" takes the option of the pass's number and keeps the last
// one from then on; "random" draws from the player's seeded generator, never the option of the pass before.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "music/track/error.h"
#include "util/result.h"

namespace music::track {

struct Layer;

enum class PassChoice { Sequence, Random, Plays };

std::string_view pass_choice_text(PassChoice choice);  // "sequence", "random", "plays"
std::optional<PassChoice> pass_choice_from_text(std::string_view word);
// The words of a "@passes" line (in a song or a layer block).
util::Result<PassChoice, ParseError> parse_passes(std::span<const std::string_view> words, std::size_t line);

// The layer as one pass plays it: every group replaced by the clips of its option `choices[g]` (the first
// option where `choices` has no entry or is out of range), and no groups left.
Layer layer_for_pass(const Layer& layer, std::span<const std::size_t> choices);

}  // namespace music::track
