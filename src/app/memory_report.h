// What the game holds in memory, as the lines `lumarel --frame-stats` prints at exit.
//
//   memory: resident 301.2 MiB (peak 322.0 MiB)
//   memory: allocator: in use 201.4 MiB (of it mapped blocks 12.0 MiB), kept free 40.3 MiB; free pages
//           given back 14 times, 2.1 ms each on average, the longest 4.0 ms
//   memory: song buffers: current 48.1 MiB, next 31.2 MiB, pause or menu 6.1 MiB; rendered ahead: intro
//           20.1 MiB, pause 5.0 MiB, menu 6.2 MiB, stingers 12.9 MiB; 0 retired objects waiting to be freed
//   memory: canvas: glyph atlas 2.0 MiB, vertex buffers 6.0 MiB, frame geometry 3.1 MiB, render target ...
//
// The song buffers are the largest part: a second of a layer is 44,100 stereo frames of 32-bit floats
// (345 KiB). What the allocator keeps free is counted in "in use" by no one; only the part of it not given
// back to the system (util/memory.h) is in the resident size.
// Main thread only.
#pragma once

#include <string>

#include "util/memory.h"

#include "audio/audio.h"
#include "canvas/gl_canvas.h"

namespace app {

struct ProcessMemory {
  double resident_mib = 0, peak_mib = 0;  // from /proc/self/status: VmRSS, VmHWM (0 where unreadable)
  double in_use_mib = 0;                  // the allocator's blocks in use, mapped ones included
  double kept_free_mib = 0;               // freed and kept by the allocator for reuse
  double mapped_mib = 0;                  // blocks mapped on their own (part of in use)
  util::GiveBackStats given_back;         // the free pages handed back to the system so far
};
ProcessMemory process_memory();

// Several lines, each ending in a line feed; the canvas's line only with a canvas.
std::string memory_report(const ProcessMemory& process, const audio::MusicMemory& music,
                          const canvas::CanvasMemory* canvas);

}  // namespace app
