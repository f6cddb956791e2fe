// Loading and storing a few floats as one vector of the compiler's vector extension
// (float __attribute__((vector_size(N)))), through memcpy: the floats need no alignment.
#pragma once

#include <cstring>

namespace music::synth {

template <class Lanes>
Lanes load_lanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class Lanes>
void store_lanes(float* p, Lanes v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace music::synth
