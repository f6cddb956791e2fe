#include "music/system/retire.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <vector>

#include "util/background_tasks.h"
#include "util/memory.h"
#include "util/thread_priority.h"
#include "util/worker_pool.h"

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
  ~RetireRing() { drain(delete_now); }

  static void delete_now(void* object, void (*delete_fn)(void*)) noexcept { delete_fn(object); }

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

  // Hands every parked object to `take(object, delete_fn)`; returns how many.
  template <class Take>
  std::size_t drain(Take&& take) noexcept {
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
          take(object, delete_fn);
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

std::atomic<std::size_t> waiting{0};  // retired, not yet freed

void delete_counted(void* object, void (*delete_fn)(void*)) noexcept {
  delete_fn(object);
  waiting.fetch_sub(1, std::memory_order_relaxed);
}

struct Parked {
  void* object;
  void (*delete_fn)(void*);
};

// When the freed memory is to be given back (steady clock nanoseconds; 0 when it is not asked for).
std::atomic<std::int64_t> give_back_due{0};
constexpr std::chrono::milliseconds kGiveBackDelay{250};

std::int64_t steady_now_ns() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// True once, when a give-back that was asked for is due.
bool take_due_give_back() noexcept {
  std::int64_t due = give_back_due.load(std::memory_order_relaxed);
  return due != 0 && steady_now_ns() >= due &&
         give_back_due.compare_exchange_strong(due, 0, std::memory_order_relaxed);
}

// Gives the free pages back at the background priority rather than in the idle class: it holds the arenas'
// locks, and a thread in the idle class is kept off the processor for as long as anything else wants it,
// the game thread waiting for the lock meanwhile (a give-back took 384 ms of wall time once, on a loaded
// machine). Called on the collecting thread only, after what it freed; that thread waits for it (it has
// nothing else to do meanwhile), so no handle outlives the call to be raced at exit.
void give_back_in_background() {
  util::run_in_background([] {
    util::give_back_freed_memory();
    return 0;
  }).wait();
}

// Frees, on a thread in the idle class, what the game thread hands it: a replaced song's layer buffers are
// tens of megabytes, and giving them back to the system takes milliseconds that the frame does not have.
// Freed in place when it cannot be handed over. With `give_back`, the allocator's free pages then go back
// to the system, after everything queued before.
void free_later(std::vector<Parked>& batch, bool give_back) noexcept {
  // Started at the first call, which comes before any song renders: starting a thread while renders
  // fault in their buffers can wait milliseconds for the memory-map lock. The background threads start
  // first, so that they outlive the collector at exit: its last work may still give pages back there.
  static const bool background_first = (util::start_background_threads(), true);
  static util::WorkerPool collector(1, util::run_this_thread_only_when_idle);
  (void)background_first;
  if (batch.empty() && !give_back) return;
  try {
    // A copy: should the hand-over fail part-way, the batch still holds everything to free.
    collector.queue([parked = batch, give_back] {
      for (const Parked& p : parked) delete_counted(p.object, p.delete_fn);
      if (give_back) give_back_in_background();
    });
  } catch (const std::bad_alloc&) {
    for (const Parked& p : batch) delete_counted(p.object, p.delete_fn);
  }
  batch.clear();
}

}  // namespace

void retire_raw(void* object, void (*delete_fn)(void*)) noexcept {
  if (!object) return;
  waiting.fetch_add(1, std::memory_order_relaxed);
  if (!ring().push(object, delete_fn)) delete_counted(object, delete_fn);
}

std::size_t retired_waiting() noexcept {
  return waiting.load(std::memory_order_relaxed);
}

std::size_t collect_retired() noexcept {
  return ring().drain(delete_counted);
}

void collect_retired_in_background() noexcept {
  RetireRing& parked = ring();  // first, so that it outlives the collector at exit
  thread_local std::vector<Parked> batch;
  parked.drain([](void* object, void (*delete_fn)(void*)) noexcept {
    try {
      batch.push_back({object, delete_fn});
    } catch (const std::bad_alloc&) {
      delete_counted(object, delete_fn);
    }
  });
  free_later(batch, take_due_give_back());
}

void give_back_memory_soon() noexcept {
  give_back_due.store(steady_now_ns() + std::chrono::nanoseconds(kGiveBackDelay).count(),
                      std::memory_order_relaxed);
}

}  // namespace music::system
