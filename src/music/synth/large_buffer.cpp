#include "music/synth/large_buffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace music::synth {

void reserve_samples(std::vector<float>& buffer, std::size_t samples) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  constexpr std::size_t kPage = 4096;
  if (samples * sizeof(float) < kHuge) {
    buffer.reserve(samples);
    return;
  }
  // Rounded up so that the allocator's own mapping (the storage and a 16-byte header) spans whole
  // 2 MiB pages: the kernel places such mappings on a 2 MiB boundary.
  const std::size_t bytes = (samples * sizeof(float) + 16 + kHuge - 1) / kHuge * kHuge - 16;
  buffer.reserve(bytes / sizeof(float));
  // Advised from the page the storage starts on, so that the huge page holding the header is one too.
  // The advice is a hint; its failure changes nothing but speed.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data()) & ~std::uintptr_t{kPage - 1};
  const auto end = reinterpret_cast<std::uintptr_t>(buffer.data() + buffer.capacity());
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  buffer.reserve(samples);
#endif
}

}  // namespace music::synth
