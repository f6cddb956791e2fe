/*
 * Expands a layer into a flat list of placed notes. The recursive flatten() appends the layer's
 * own notes, then those of its motif instances, then descends into its sub-track instances, adding
 * up beat offsets and transpositions on the way down. Each batch of notes goes through
 * push_placed_notes, which works on copies, so the source phrases stay unchanged. The name stack,
 * the output list and the instance count are shared by the whole recursion, which is how cycles,
 * depth and total size are limited. A failure stops the expansion at once and leaves the notes
 * placed so far in the output.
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
    // Clamping the start first keeps the subtraction below from wrapping, and a start past the end
    // selects nothing. With 10 notes, from 8 and count 5, the range is 8 to 10.
    from = std::min<std::size_t>(selection->trim->from, notes.size());
    to = from + std::min<std::size_t>(selection->trim->count, notes.size() - from);
  }
  for (std::size_t i = from; i < to; ++i) {
    track::Note note = notes[i];
    if (selection && selection->overrides) {
      bool skip = false;
      // Override indices count from the start of the untrimmed phrase, so with a trim from 4,
      // index 4 is the first note kept. Several overrides of one note apply in list order, and a
      // skip among them drops the note.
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
    // Comes after the overrides, so the replacement wins over whatever sound the note has by then.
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
  // A tuning name the bank lacks is no error: the inherited tuning and its reference both stay,
  // and own_reference goes unused.
  if (tuning) {
    if (const track::Tuning* t = bank.tuning(*tuning)) return Voicing{t, own_reference};
  }
  return inherited;
}

}  // namespace

namespace {

struct Flattening {
  const SoundBank& bank;
  std::vector<std::string>& stack;
  std::vector<PlacedNote>& out;
  std::size_t instances = 0;  // motif and sub-track instances expanded so far
};

PlayerError too_many_notes() {
  return PlayerError::too_long("more than " + std::to_string(track::kMaxNotesPerLayer) +
                               " notes once motifs and sub-tracks are placed");
}

PlayerError too_many_instances() {
  return PlayerError::too_long("more than " + std::to_string(track::kMaxInstancesPerLayer) +
                               " motif and sub-track instances once sub-tracks are placed");
}

util::Result<void, PlayerError> flatten(Flattening& f, const track::Layer& layer, float beat_offset,
                                        float transposition,
                                        const std::optional<std::string>& sound_replacement,
                                        const Voicing& voicing, const Selection* selection) {
  // Instances multiply notes: a layer that places a long motif many times, or sub-tracks that place
  // each other, may expand to far more notes than were written. The count is checked after each
  // block of notes, so it never passes the limit by more than one block; instances are counted as
  // they are placed, so layers that place each other twice over stop long before they double out.
  push_placed_notes(layer.notes, beat_offset, transposition, sound_replacement, voicing, selection, f.out);
  // The limit covers everything in `out`, including notes the caller had there before the call.
  if (f.out.size() > track::kMaxNotesPerLayer) return util::fail(too_many_notes());

  for (const auto& instance : layer.motif_instances) {
    if (++f.instances > track::kMaxInstancesPerLayer) return util::fail(too_many_instances());
    const track::Motif* motif = f.bank.motif(instance.motif);
    if (!motif) return util::fail(PlayerError::unknown_motif(instance.motif));
    // A motif's own tuning is referenced to the root of the layer that places it, whereas a
    // sub-track below uses its own root.
    const Voicing v = instance_voicing(instance.tuning, layer.root, voicing, f.bank);
    const Selection sel{instance.trim, &instance.overrides};
    push_placed_notes(motif->notes, beat_offset + instance.start, transposition + instance.transpose,
                      instance.sound, v, &sel, f.out);
    if (f.out.size() > track::kMaxNotesPerLayer) return util::fail(too_many_notes());
  }

  for (const auto& instance : layer.subtrack_instances) {
    if (++f.instances > track::kMaxInstancesPerLayer) return util::fail(too_many_instances());
    // Only names on the current path count, so placing the same layer twice side by side is
    // allowed.
    if (std::find(f.stack.begin(), f.stack.end(), instance.layer) != f.stack.end()) {
      return util::fail(PlayerError::cyclic_subtrack(instance.layer));
    }
    if (f.stack.size() >= track::kMaxSubtrackDepth)
      return util::fail(PlayerError::too_long("sub-tracks nest deeper than " +
                                              std::to_string(track::kMaxSubtrackDepth) + " layers at '" +
                                              instance.layer + "'"));
    const track::Layer* sub = f.bank.layer(instance.layer);
    if (!sub) return util::fail(PlayerError::unknown_layer(instance.layer));
    // The innermost replacement wins; without one, the enclosing one carries on down.
    const std::optional<std::string>& replacement = instance.sound ? instance.sound : sound_replacement;
    const Voicing v = instance_voicing(instance.tuning, sub->root, voicing, f.bank);
    // This selection reaches only the sub-layer's directly written notes; its motif and sub-track
    // instances use their own.
    const Selection sel{instance.trim, &instance.overrides};
    f.stack.push_back(instance.layer);
    // Offsets add up: at beat offset 8, an instance starting at 4 puts a note written at 1.5 on
    // beat 13.5.
    auto result = flatten(f, *sub, beat_offset + instance.start, transposition + instance.transpose,
                          replacement, v, &sel);
    // Popped before the result is tested, so the caller's stack is restored on failure too.
    f.stack.pop_back();
    if (!result) return result;
  }
  return {};
}

}  // namespace

util::Result<void, PlayerError> flatten_into(const track::Layer& layer, float beat_offset,
                                             float transposition,
                                             const std::optional<std::string>& sound_replacement,
                                             const Voicing& voicing, const Selection* selection,
                                             const SoundBank& bank, std::vector<std::string>& stack,
                                             std::vector<PlacedNote>& out) {
  // The instance count starts from zero on each call.
  Flattening f{bank, stack, out};
  return flatten(f, layer, beat_offset, transposition, sound_replacement, voicing, selection);
}

}  // namespace music::render
