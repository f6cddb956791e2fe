/*
 * Converts between pass choices and their words, and flattens a layer's alternate groups into
 * ordinary clips. The caller picks the options: nothing here keeps state or draws random numbers.
 */
#include "music/track/passes.h"

#include <iterator>

#include "music/track/layer.h"
#include "music/track/parse_support.h"

namespace music::track {

using namespace detail;

std::string_view pass_choice_text(PassChoice choice) {
  switch (choice) {
    case PassChoice::Sequence:
      return "sequence";
    case PassChoice::Random:
      return "random";
    case PassChoice::Plays:
      return "plays";
  }
  return "sequence";
}

std::optional<PassChoice> pass_choice_from_text(std::string_view word) {
  // Matching through pass_choice_text keeps one spelling per word; a new enumerator must join this
  // list too, or its word is rejected.
  for (PassChoice c : {PassChoice::Sequence, PassChoice::Random, PassChoice::Plays})
    if (pass_choice_text(c) == word) return c;
  return std::nullopt;
}

util::Result<PassChoice, ParseError> parse_passes(std::span<const std::string_view> words, std::size_t line) {
  if (words.empty()) return util::fail(err(line, "@passes needs 'sequence', 'random' or 'plays'"));
  auto choice = pass_choice_from_text(words[0]);
  if (!choice || words.size() > 1)
    return util::fail(err(line, "@passes takes 'sequence', 'random' or 'plays', got " + quote(words.back())));
  return *choice;
}

Layer layer_for_pass(const Layer& layer, std::span<const std::size_t> choices) {
  Layer out = layer;
  // Clears only the copy's groups; the loop still reads those of `layer`.
  out.alternates.clear();
  for (std::size_t g = 0; g < layer.alternates.size(); ++g) {
    const std::vector<Layer>& options = layer.alternates[g];
    if (options.empty()) continue;
    // With choices {1, 5} and three groups of two options, the picks are 1, 0 and 0.
    const std::size_t pick = g < choices.size() && choices[g] < options.size() ? choices[g] : 0;
    const Layer& option = options[pick];
    // Only clips are taken, after the layer's own; the option's mixing fields are ignored, and an
    // empty option adds nothing.
    out.notes.insert(out.notes.end(), option.notes.begin(), option.notes.end());
    out.motif_instances.insert(out.motif_instances.end(), option.motif_instances.begin(),
                               option.motif_instances.end());
    out.subtrack_instances.insert(out.subtrack_instances.end(), option.subtrack_instances.begin(),
                                  option.subtrack_instances.end());
  }
  return out;
}

}  // namespace music::track
