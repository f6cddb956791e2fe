#include "util/background_tasks.h"

#include "util/thread_priority.h"
#include "util/worker_pool.h"

namespace util {

namespace {

// Enough threads that a song change never queues behind the renders and the parse that start with the
// program: most of them wait on the render workers rather than compute.
constexpr std::size_t kBackgroundThreads = 8;

WorkerPool& background_threads() {
  static WorkerPool threads(kBackgroundThreads, lower_this_thread_priority);
  return threads;
}

}  // namespace

void detail::queue_background_work(std::function<void()> work) {
  background_threads().queue(std::move(work));
}

void start_background_threads() {
  background_threads();
}

}  // namespace util
