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
  // mapping become huge pages. Then the whole range is mapped in one call rather than page by page
  // on first touch. Both are hints: on a kernel without them nothing changes but speed.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data()) & ~(kPage - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.capacity());
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
#endif
}

}  // namespace music::synth
