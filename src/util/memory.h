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
//
// What is kept must also go back once nothing will reuse it soon: a song's layer buffers, freed when the
// next song takes over, leave tens of megabytes free between the blocks still in use, which the trim
// threshold never reaches (it only gives back the top of a heap): the end screen's resident size stood 40
// to 60 MiB above what was in use. `give_back_freed_memory` hands every free page of every arena back to
// the system. It holds each arena's lock while it walks that arena (milliseconds), so it belongs on a
// background thread at a quiet moment, never on the audio thread and never on the game thread's frame
// (music/system/retire.h calls it once the game music has stopped: the end screen, the title). Between
// songs the freed memory stays: the next song's render reuses it, where pages given back after every song
// were faulted in again by the next render (a third more render time) and the heaps grew anew for it. Mapping
// the song buffers on their own instead (a mapping threshold of 1 MiB) gave them back as they were freed, but
// every render then faulted its buffers in afresh: three renders of the song set took 0.8 s of kernel time
// instead of under 0.1 s, a third more processor time in all.
#pragma once

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace util {

inline void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_ARENA_MAX, 2);
}

// How often the freed memory was given back, and how long that took.
struct GiveBackStats {
  std::uint64_t count = 0;
  std::chrono::nanoseconds total{0}, longest{0};
};

namespace detail {
inline std::atomic<std::uint64_t> give_back_count{0};
inline std::atomic<std::int64_t> give_back_total_ns{0};
inline std::atomic<std::int64_t> give_back_longest_ns{0};
}  // namespace detail

// Hands the free pages of every allocator arena back to the system (malloc_trim). Takes milliseconds and
// the arenas' locks: background threads only.
inline void give_back_freed_memory() {
  const auto start = std::chrono::steady_clock::now();
  malloc_trim(0);
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  detail::give_back_count.fetch_add(1, std::memory_order_relaxed);
  detail::give_back_total_ns.fetch_add(ns, std::memory_order_relaxed);
  std::int64_t longest = detail::give_back_longest_ns.load(std::memory_order_relaxed);
  while (ns > longest &&
         !detail::give_back_longest_ns.compare_exchange_weak(longest, ns, std::memory_order_relaxed)) {
  }
}

inline GiveBackStats give_back_stats() {
  return {detail::give_back_count.load(std::memory_order_relaxed),
          std::chrono::nanoseconds(detail::give_back_total_ns.load(std::memory_order_relaxed)),
          std::chrono::nanoseconds(detail::give_back_longest_ns.load(std::memory_order_relaxed))};
}

}  // namespace util
