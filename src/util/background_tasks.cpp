#include "util/background_tasks.h"

#include "util/thread_priority.h"
#include "util/worker_pool.h"

namespace util::detail {

// Enough threads that a song change never queues behind the renders and the parse that start with the
// program: most of them wait on the render workers rather than compute.
constexpr std::size_t kBackgroundThreads = 8;

void queue_background_work(std::function<void()> work) {
  static WorkerPool threads(kBackgroundThreads, lower_this_thread_priority);
  threads.queue(std::move(work));
}

}  // namespace util::detail
