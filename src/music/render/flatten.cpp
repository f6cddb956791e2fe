/*
 * Expands a layer into one flat note list by appending to a single output vector: its own notes,
 * then each motif, then each sub-track by recursion. Beat offsets and transpositions add up on the
 * way down, while the voicing is inherited unless an instance names a tuning the bank has. On
 * failure the output keeps the notes appended so far.
 */
#include "music/render/flatten.h"

#include <algorithm>
#include <cmath>

#include "music/track/limits.h"

namespace music::render {

void push_placed_notes(std::span<const track::Note> notes, float beat_offset, float transposition,
                       const std::optional<std::string>& sound_replacement, const Voicing& voicing,
                       const Selection* selection, std::vector<PlacedNote>& out) {
  std::size_t from = 0;
  std::size_t to = notes.size();
  if (selection && selection->trim) {
    // Both ends are clamped, so a trim can't reach past the notes: with 10 notes, from 8 and count
    // 5 keeps indices 8 and 9, and from 12 keeps none.
    from = std::min<std::size_t>(selection->trim->from, notes.size());
    to = from + std::min<std::size_t>(selection->trim->count, notes.size() - from);
  }
  for (std::size_t i = from; i < to; ++i) {
    track::Note note = notes[i];
    if (selection && selection->overrides) {
      bool skip = false;
      // Override indices count from the start of the untrimmed phrase. Several overrides of one
      // note apply in list order, and a skip among them drops the note whatever came before.
      for (const auto& o : *selection->overrides) {
        if (o.index != i) continue;
        if (o.skip) {
          skip = true;
          break;
        }
        note.apply_override(o);
      }
      if (skip) continue;
    }
    // Placement follows the overrides, so a start or pitch they change is still shifted and
    // transposed with the phrase.
    if (sound_replacement) note.sound = *sound_replacement;
    note.start += beat_offset;
    note.pitch += transposition;
    out.push_back(PlacedNote{std::move(note), voicing});
  }
}

namespace {

// The voicing of an instance: its named tuning (when the bank has it) with `own_reference`, else the
// inherited voicing.
Voicing instance_voicing(const std::optional<std::string>& tuning, float own_reference,
                         const Voicing& inherited, const SoundBank& bank) {
  // A tuning the bank lacks is no error: the inherited voicing is kept whole, and `own_reference`
  // goes unused.
  if (tuning) {
    if (const track::Tuning* t = bank.tuning(*tuning)) return Voicing{t, own_reference};
  }
  return inherited;
}

}  // namespace

util::Result<void, PlayerError> flatten_into(const track::Layer& layer, float beat_offset,
                                             float transposition,
                                             const std::optional<std::string>& sound_replacement,
                                             const Voicing& voicing, const Selection* selection,
                                             const SoundBank& bank, std::vector<std::string>& stack,
                                             std::vector<PlacedNote>& out) {
  // Instances multiply notes: a layer that places a long motif many times, or sub-tracks that place
  // each other, may expand to far more notes than were written. The count is checked after each
  // block of notes, so it never passes the limit by more than one block.
  const auto too_many = [] {
    return PlayerError::too_long("more than " + std::to_string(track::kMaxNotesPerLayer) +
                                 " notes once motifs and sub-tracks are placed");
  };
  push_placed_notes(layer.notes, beat_offset, transposition, sound_replacement, voicing, selection, out);
  if (out.size() > track::kMaxNotesPerLayer) return util::fail(too_many());

  for (const auto& instance : layer.motif_instances) {
    const track::Motif* motif = bank.motif(instance.motif);
    if (!motif) return util::fail(PlayerError::unknown_motif(instance.motif));
    const Voicing v = instance_voicing(instance.tuning, layer.root, voicing, bank);
    const Selection sel{instance.trim, &instance.overrides};
    // Offsets add up: a motif at beat 4 in a sub-track placed at beat 8 puts its note at 1.5 on
    // beat 13.5.
    push_placed_notes(motif->notes, beat_offset + instance.start, transposition + instance.transpose,
                      instance.sound, v, &sel, out);
    if (out.size() > track::kMaxNotesPerLayer) return util::fail(too_many());
  }

  for (const auto& instance : layer.subtrack_instances) {
    // Only sub-tracks still being expanded are on the stack, so placing one twice side by side is
    // allowed. Starting from an empty stack, if A places B and B places A, the stack grows to B, A
    // and the second B is refused.
    if (std::find(stack.begin(), stack.end(), instance.layer) != stack.end()) {
      return util::fail(PlayerError::cyclic_subtrack(instance.layer));
    }
    const track::Layer* sub = bank.layer(instance.layer);
    if (!sub) return util::fail(PlayerError::unknown_layer(instance.layer));
    const std::optional<std::string>& replacement = instance.sound ? instance.sound : sound_replacement;
    const Voicing v = instance_voicing(instance.tuning, sub->root, voicing, bank);
    const Selection sel{instance.trim, &instance.overrides};
    stack.push_back(instance.layer);
    auto result = flatten_into(*sub, beat_offset + instance.start, transposition + instance.transpose,
                               replacement, v, &sel, bank, stack, out);
    // Popped before the result is checked, so the stack is restored on failure too.
    stack.pop_back();
    if (!result) return result;
  }
  return {};
}

}  // namespace music::render
