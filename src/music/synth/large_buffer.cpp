#include "music/synth/large_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace music::synth {

void reserve_samples(std::vector<float>& buffer, std::size_t samples) {
  buffer.reserve(samples);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  constexpr std::uintptr_t kPage = 4096;
  if (buffer.capacity() * sizeof(float) < kHuge) return;
  // From the page the storage starts on to its end: the 2 MiB pages wholly inside the allocator's
  // mapping become huge pages, each mapped by one fault on first touch. A hint: on a kernel without it
  // nothing changes but speed.
  //
  // Not mapped ahead (MADV_POPULATE_WRITE): that holds the process's memory-map lock for the whole range,
  // where a first-touch fault takes only the lock of its own mapping. A render worker growing its heap
  // meanwhile waits for the lock while holding its allocator arena, and the game thread, which shares
  // that arena, waited behind it in a plain allocation: 5 to 17 ms while a song rendered.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data()) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.capacity());
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace music::synth
