// Room for a long sample buffer, reserved so that first writing it is cheap.
//
// A song's layers take tens of megabytes, all of it first written during the render. Mapped page by
// page on first touch, every 4 KiB page costs the kernel a fault (on a virtual machine a slow one:
// together often more than the synthesis itself). On Linux the reserved storage is offered huge pages
// instead, one fault per 2 MiB. Elsewhere, or where the kernel declines, this is a plain reserve.
#pragma once

#include <cstddef>
#include <vector>

namespace music::synth {

// buffer.reserve(samples), then the reserved storage advised huge pages. Meant for a buffer
// that is still empty (contents, if any, are kept).
void reserve_samples(std::vector<float>& buffer, std::size_t samples);

}  // namespace music::synth
