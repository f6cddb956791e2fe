#include "music/render/render_pool.h"

#include <algorithm>
#include <system_error>

#include "util/thread_priority.h"

namespace music::render {

struct RenderPool::Batch {
  std::size_t remaining = 0;  // guarded by the pool's mutex
  std::condition_variable done;
};

RenderPool& RenderPool::shared() {
  static RenderPool pool(std::max(1u, std::thread::hardware_concurrency()));
  return pool;
}

RenderPool::RenderPool(std::size_t workers) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; with none, run_all renders on the caller's thread
    }
  }
}

RenderPool::~RenderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void RenderPool::run_all(std::span<std::function<void()>> jobs) {
  if (jobs.empty()) return;
  if (threads_.empty()) {
    for (auto& job : jobs) job();
    return;
  }
  Batch batch;
  std::unique_lock lock(mutex_);
  batch.remaining = jobs.size();
  for (auto& job : jobs) queue_.push_back({&job, &batch});
  wake_.notify_all();
  batch.done.wait(lock, [&] { return batch.remaining == 0; });
}

void RenderPool::work() {
  util::lower_this_thread_priority();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to do
    Task task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    (*task.job)();
    lock.lock();
    if (--task.batch->remaining == 0) task.batch->done.notify_all();
  }
}

}  // namespace music::render
