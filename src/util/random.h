// Small deterministic randomness: the 32-bit xorshift generator (shifts 13, 17 and 5) behind the game's
// random draws and the songs' "random" conditions. The same state gives the same sequence on every machine.
// A state of 0 stays 0: seed it with anything else.
#pragma once

#include <cstdint>

namespace util {

// Advances `state` by one step and returns the new state.
constexpr std::uint32_t xorshift32(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace util
