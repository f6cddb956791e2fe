#include "music/render/render_pool.h"

#include <algorithm>
#include <latch>
#include <thread>

#include "util/thread_priority.h"

namespace music::render {

RenderPool& RenderPool::shared() {
  static RenderPool pool(std::max(1u, std::thread::hardware_concurrency()));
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
