#include "music/render/render_pool.h"

#include <sched.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "util/thread_priority.h"

namespace music::render {

namespace {

// The processors this process may run on (its affinity, as taskset or a container sets it), else every one
// the machine has: workers beyond them only share those processors, and each one rendering holds a layer's
// buffers at once.
std::size_t processors_to_use() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

RenderPool& RenderPool::shared() {
  static RenderPool pool(processors_to_use());
  return pool;
}

RenderPool::RenderPool(std::size_t workers) : pool_(workers, util::lower_this_thread_priority) {}

void RenderPool::run_all(std::span<std::function<void()>> jobs) {
  std::latch done(static_cast<std::ptrdiff_t>(jobs.size()));
  std::size_t queued = 0;
  try {
    for (auto& job : jobs) {
      pool_.queue([&job, &done] {
        job();
        done.count_down();
      });
      ++queued;
    }
  } catch (...) {
    // The jobs already queued refer to this frame: they finish before the failure goes on.
    done.count_down(static_cast<std::ptrdiff_t>(jobs.size() - queued));
    done.wait();
    throw;
  }
  done.wait();
}

}  // namespace music::render
