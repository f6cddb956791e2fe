// Per-note variation: a deterministic detune and volume jitter from a 32-bit seed.
//
// Layer rendering seeds it from the sound name, pitch and start of a note, so every render of a
// document gives the same jitter; one-shots seed it from a counter so repeated hits differ.
#pragma once

#include <cstdint>

namespace music::synth {

// The published lowbias32 integer hash (wrapping 32-bit arithmetic).
std::uint32_t lowbias32(std::uint32_t x);

struct NoteVariation {
  float detune = 0.0f;         // pitch steps added to the note pitch
  float volume_factor = 1.0f;  // gain of the note's volume envelope
};

// detune = u1·detune_amount, volume factor = 1 + u2·vol_jitter, with u1, u2 in [−1, 1) drawn from the
// seed by two chained lowbias32 hashes.
NoteVariation note_variation(std::uint32_t seed, float detune_amount, float vol_jitter);

// FNV-1a 32-bit hash of a byte string.
std::uint32_t fnv1a32(const void* data, std::size_t size);

// The seed of a note in a layer: FNV-1a of the sound name, XOR the pitch's bit pattern rotated by 16
// bits, XOR the start's bit pattern.
std::uint32_t note_seed(const char* sound_name, std::size_t name_size, float pitch, float start);

}  // namespace music::synth
