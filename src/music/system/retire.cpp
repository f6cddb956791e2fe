#include "music/system/retire.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace music::system {
namespace {

// A bounded multi-producer multi-consumer ring (sequence numbers per cell): pushes and pops never block
// each other for longer than a few instructions, and nothing here allocates.
class RetireRing {
 public:
  static constexpr std::size_t kCapacity = 16384;

  RetireRing() {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  ~RetireRing() { drain(); }

  bool push(void* object, void (*delete_fn)(void*)) noexcept {
    std::size_t pos = enqueue_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % kCapacity];
      std::size_t seq = cell.sequence.load(std::memory_order_acquire);
      auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos);
      if (diff == 0) {
        if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.object = object;
          cell.delete_fn = delete_fn;
          cell.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // full
      } else {
        pos = enqueue_.load(std::memory_order_relaxed);
      }
    }
  }

  std::size_t drain() noexcept {
    std::size_t freed = 0;
    std::size_t pos = dequeue_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos % kCapacity];
      std::size_t seq = cell.sequence.load(std::memory_order_acquire);
      auto diff = static_cast<std::intptr_t>(seq) - static_cast<std::intptr_t>(pos + 1);
      if (diff == 0) {
        if (dequeue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          void* object = cell.object;
          void (*delete_fn)(void*) = cell.delete_fn;
          cell.sequence.store(pos + kCapacity, std::memory_order_release);
          delete_fn(object);
          ++freed;
          pos = dequeue_.load(std::memory_order_relaxed);
        }
      } else if (diff < 0) {
        return freed;  // empty
      } else {
        pos = dequeue_.load(std::memory_order_relaxed);
      }
    }
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    void* object = nullptr;
    void (*delete_fn)(void*) = nullptr;
  };
  std::array<Cell, kCapacity> cells_;
  alignas(64) std::atomic<std::size_t> enqueue_{0};
  alignas(64) std::atomic<std::size_t> dequeue_{0};
};

RetireRing& ring() {
  static RetireRing instance;
  return instance;
}

}  // namespace

void retire_raw(void* object, void (*delete_fn)(void*)) noexcept {
  if (!object) return;
  if (!ring().push(object, delete_fn)) delete_fn(object);
}

std::size_t collect_retired() noexcept {
  return ring().drain();
}

}  // namespace music::system
