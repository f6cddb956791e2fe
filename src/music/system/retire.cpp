#include "music/system/retire.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "util/thread_priority.h"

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

struct Parked {
  void* object;
  void (*delete_fn)(void*);
};

// A thread in the idle class that frees what the game thread hands it: a replaced song's layer
// buffers are tens of megabytes, and giving them back to the system takes milliseconds that the frame
// does not have.
class Collector {
 public:
  Collector() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: take() frees in place.
    }
  }
  ~Collector() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    for (const Parked& p : queue_) p.delete_fn(p.object);
  }

  // Takes the objects for freeing later; frees them in place when it cannot.
  void take(std::vector<Parked>& batch) noexcept {
    if (batch.empty()) return;
    if (thread_.joinable()) {
      try {
        {
          std::lock_guard lock(mutex_);
          queue_.insert(queue_.end(), batch.begin(), batch.end());
        }
        wake_.notify_one();
        batch.clear();
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    for (const Parked& p : batch) p.delete_fn(p.object);
    batch.clear();
  }

 private:
  void run() {
    util::run_this_thread_only_when_idle();
    std::vector<Parked> freeing;
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;  // the destructor frees what is left
      freeing.swap(queue_);
      lock.unlock();
      for (const Parked& p : freeing) p.delete_fn(p.object);
      freeing.clear();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Parked> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

void retire_raw(void* object, void (*delete_fn)(void*)) noexcept {
  if (!object) return;
  if (!ring().push(object, delete_fn)) delete_fn(object);
}

std::size_t collect_retired() noexcept {
  return ring().drain(RetireRing::delete_now);
}

void collect_retired_in_background() noexcept {
  RetireRing& parked = ring();  // first, so that it outlives the collector at exit
  static Collector collector;
  thread_local std::vector<Parked> batch;
  parked.drain([](void* object, void (*delete_fn)(void*)) noexcept {
    try {
      batch.push_back({object, delete_fn});
    } catch (const std::bad_alloc&) {
      delete_fn(object);
    }
  });
  collector.take(batch);
}

}  // namespace music::system
