// Freed memory kept in the process rather than handed back to the kernel at once.
//
// Two kinds of work here allocate and free megabytes over and over: Mesa's software renderer (what
// players without a working GPU driver get) allocates the command bins of every frame afresh and frees
// them when the frame is done, and every song render fills layer buffers of megabytes beside its
// temporaries. glibc would hand the top of its heaps back to the kernel at those frees and map blocks over
// 128 KiB anew each time, so the memory was faulted in again and again: a third of a crowded frame's CPU
// time at 960 x 720, and two thirds more CPU for a song render on two workers. Every program that draws
// or renders songs calls this first, so that the tools and benchmarks measure what the game does.
#pragma once

#include <malloc.h>

namespace util {

inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace util
