// Long-lived threads that run queued work in the order it was queued.
//
// The one mechanism behind the process's background threads: the render workers, the background tasks
// and the collector that frees what the audio thread retires. Each pool sets its threads' scheduling once,
// when they start (util/thread_priority.h).
//
//   util::WorkerPool pool(2, util::lower_this_thread_priority);
//   pool.queue([] { ... });
//
// Threads: queue may be called from any thread but the audio thread (it allocates). Dropping the pool runs
// whatever is still queued, then joins its threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

class WorkerPool {
 public:
  // Starts up to `threads` threads, each calling `on_start` first. Fewer start if the system refuses more;
  // with none, queue runs the work on the caller's thread.
  WorkerPool(std::size_t threads, void (*on_start)());
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void queue(std::function<void()> work);
  std::size_t threads() const { return threads_.size(); }

 private:
  void run(void (*on_start)());

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace util
