// Flattening a layer: its own notes, its motif instances and its sub-track instances (recursively) become
// one list of placed notes, each with the offsets, transposition, overrides and sound replacement of the
// instances around it and the tuning it sounds in.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/track/layer.h"
#include "music/track/note.h"
#include "music/track/tuning.h"
#include "util/result.h"

namespace music::render {

// The tuning of a placed note and the frequency of its pitch 0.
struct Voicing {
  const track::Tuning* tuning = nullptr;  // owned by the bank, or the static equal temperament
  float reference = 440.0f;               // Hz
};

// A note after offsets, transposition, overrides and sound replacement.
struct PlacedNote {
  track::Note note;
  Voicing voicing;
};

// What a motif or sub-track instance keeps of its phrase: an index range and per-index overrides.
struct Selection {
  std::optional<track::Trim> trim;
  const std::vector<track::NoteOverride>* overrides = nullptr;
};

// Appends one placed note per source note in order (trimmed, skipped and overridden per `selection`).
void push_placed_notes(std::span<const track::Note> notes, float beat_offset, float transposition,
                       const std::optional<std::string>& sound_replacement, const Voicing& voicing,
                       const Selection* selection, std::vector<PlacedNote>& out);

// The layer's notes, then its motif instances, then its sub-track instances (recursively), into
// `out`. `stack` holds the sub-track names being flattened (CyclicSubtrack when one recurs).
util::Result<void, PlayerError> flatten_into(const track::Layer& layer, float beat_offset,
                                             float transposition,
                                             const std::optional<std::string>& sound_replacement,
                                             const Voicing& voicing, const Selection* selection,
                                             const SoundBank& bank, std::vector<std::string>& stack,
                                             std::vector<PlacedNote>& out);

}  // namespace music::render
