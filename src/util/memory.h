// Freed memory kept in the process rather than handed back to the kernel at once.
//
// Two kinds of work here allocate and free megabytes over and over: Mesa's software renderer (what
// players without a working GPU driver get) allocates the command bins of every frame afresh and frees
// them when the frame is done, and every song render fills layer buffers of megabytes beside its
// temporaries. glibc would hand the top of its heaps back to the kernel at those frees and map blocks over
// 128 KiB anew each time, so the memory was faulted in again and again: a third of a crowded frame's CPU
// time at 960 x 720, and two thirds more CPU for a song render on two workers. Every program that draws
// or renders songs calls this first, so that the tools and benchmarks measure what the game does.
//
// Kept memory must not multiply, though: glibc gives threads that allocate at the same time arenas of their
// own (up to eight per processor), and each keeps what its thread freed. Song renders run on several
// threads, one after another, so every render worker's arena ended up holding freed layer buffers of its
// own: the game's resident size rose by 70 MiB over a few minutes of play and stayed there. Two arenas (the
// main thread's and one that the others share) keep it flat; the renders allocate their buffers once each,
// so sharing costs them nothing measurable.
#pragma once

#include <malloc.h>

namespace util {

inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 2);
}

}  // namespace util
