// The worker threads that render song layers, shared by every render in the process.
//
// A song change renders a dozen layers, and at start-up several songs render at once. One thread per
// layer would put dozens of runnable threads beside the game thread; the scheduler then shares each
// processor among them, and the game thread (which, in the simulator, never sleeps) waits its turn for
// milliseconds even though the render threads run at a lower priority. The pool keeps as many workers as
// the process has processors, so renders still use every processor while the game thread keeps one.
//
//   std::vector<std::function<void()>> jobs = ...;
//   RenderPool::shared().run_all(jobs);  // returns once every job has run
//
// Threads: run_all may be called from any number of threads at once; their jobs share the workers in the
// order they were given. Jobs must not call run_all themselves (a worker waiting on the pool could wait
// forever). The workers run at the background priority (util/thread_priority.h) on a util::WorkerPool.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "util/worker_pool.h"

namespace music::render {

class RenderPool {
 public:
  // The process's pool, started on first use with one worker per processor the process may run on.
  static RenderPool& shared();

  explicit RenderPool(std::size_t workers);

  // Runs every job on the workers and returns when all have finished. Jobs must not throw. Without
  // workers (none could be started) the jobs run here, one after another.
  void run_all(std::span<std::function<void()>> jobs);

  std::size_t workers() const { return pool_.threads(); }

 private:
  util::WorkerPool pool_;
};

}  // namespace music::render
