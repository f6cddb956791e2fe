// Room for a long sample buffer, reserved so that first touching it is cheap.
//
// A song's layers take tens of megabytes, all of it first written during the render. On 4 KiB pages
// every page costs the kernel a fault (on a virtual machine a slow one, together often more than the
// synthesis itself); on Linux the reserved memory is offered huge pages instead, which cuts the
// faults 512-fold. Elsewhere, or where the kernel declines, this is a plain reserve.
#pragma once

#include <cstddef>
#include <vector>

namespace music::synth {

// buffer.reserve(samples), then huge pages advised for the reserved storage. For a buffer that is
// still empty (its contents, if any, are kept but were already touched).
void reserve_samples(std::vector<float>& buffer, std::size_t samples);

}  // namespace music::synth
