/*
 * Hands work from one mutex-guarded queue to a fixed set of threads. Items start in queue order,
 * but with several threads they may finish in another.
 */
#include "util/worker_pool.h"

#include <system_error>
#include <utility>

namespace util {

WorkerPool::WorkerPool(std::size_t threads, void (*on_start)()) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this, on_start] { run(on_start); });
    } catch (const std::system_error&) {
      // The threads already started stay in use.
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker between checking its condition and going to sleep cannot
    // miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::queue(std::function<void()> work) {
  if (threads_.empty()) {
    work();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::run(void (*on_start)()) {
  if (on_start) on_start();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    // Released while working, so the work itself may call queue.
    lock.unlock();
    work();
    work = nullptr;  // what the work held goes here, not under the lock
    lock.lock();
  }
}

}  // namespace util
