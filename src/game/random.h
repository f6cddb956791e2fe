// The game's random generator: one 32-bit xorshift state (`Game::rng`), seeded once when the game is made.
// Every random value of play is one draw from it, in the order the rules say, so a run is reproducible.
#pragma once

#include <cstdint>

#include "util/random.h"

namespace game {

// One draw in [0, 1): the top 24 bits of the generator's next state.
inline float random_unit(std::uint32_t& rng) {
  return static_cast<float>(util::xorshift32(rng) >> 8) * 0x1p-24f;
}

}  // namespace game
