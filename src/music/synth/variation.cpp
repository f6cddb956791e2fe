/*
 * Derives small, repeatable offsets for a note by hashing a 32-bit seed.
 */
#include "music/synth/variation.h"

#include <bit>
#include <cstddef>

namespace music::synth {

std::uint32_t lowbias32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x21F0AAADu;
  x ^= x >> 15;
  x *= 0x735A2D97u;
  x ^= x >> 15;
  return x;
}

namespace {
// Maps a hash to [−1, 1).
float unit_signed(std::uint32_t h) {
  return static_cast<float>(2.0 * static_cast<double>(h) * 0x1p-32 - 1.0);
}
}  // namespace

NoteVariation note_variation(std::uint32_t seed, float detune_amount, float vol_jitter) {
  // lowbias32 maps 0 to 0, so without the added constant seed 0 would give hash 0 and the full
  // negative detune.
  const std::uint32_t h1 = lowbias32(seed + 0x9E3779B9u);
  const std::uint32_t h2 = lowbias32(h1 + 0x9E3779B9u);
  return {unit_signed(h1) * detune_amount, 1.0f + unit_signed(h2) * vol_jitter};
}

std::uint32_t fnv1a32(const void* data, std::size_t size) {
  std::uint32_t h = 0x811C9DC5u;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 0x01000193u;
  }
  return h;
}

// The rotation keeps equal pitch and start from cancelling: unrotated, pitch 1 at start 1 and
// pitch 2 at start 2 would both leave just the name's hash.
std::uint32_t note_seed(const char* sound_name, std::size_t name_size, float pitch, float start) {
  return fnv1a32(sound_name, name_size) ^ std::rotl(std::bit_cast<std::uint32_t>(pitch), 16) ^
         std::bit_cast<std::uint32_t>(start);
}

}  // namespace music::synth
