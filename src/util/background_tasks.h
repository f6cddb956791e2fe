// Work beside the game on long-lived threads: song renders, the parse of the song graph, sung stingers.
//
// Starting a thread takes the process's memory-map lock, and while render threads are filling fresh
// buffers the game thread could wait milliseconds for it; so the work goes to threads started once, on
// first use, and the game thread only queues it. A task's handle waits for the task when it is dropped or
// replaced, as a std::async future does, so whatever the work reads outlives it.
//
//   util::BackgroundTask<int> task = util::run_in_background([] { return 6 * 7; });
//   ...
//   if (task.ready()) use(task.get());
//
// Tasks run in the order given, at the background priority (thread_priority.h), several at once. A task
// may wait for a task given before it, never for one given after it.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace util {

namespace detail {
// Queues `work` for the background threads (or runs it here if none could be started).
void queue_background_work(std::function<void()> work);
}  // namespace detail

// Starts the background threads now if they have not started. Static objects whose threads queue
// background work call it before they are made, so that the background threads outlive them at exit.
void start_background_threads();

template <class T>
class BackgroundTask {
 public:
  BackgroundTask() = default;
  explicit BackgroundTask(std::future<T> future) : future_(std::move(future)) {}
  BackgroundTask(BackgroundTask&&) noexcept = default;
  BackgroundTask& operator=(BackgroundTask&& other) noexcept {
    if (this != &other) {
      wait_if_valid();
      future_ = std::move(other.future_);
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  ~BackgroundTask() { wait_if_valid(); }

  bool valid() const { return future_.valid(); }
  bool ready() const {
    return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  void wait() const { future_.wait(); }
  // The result, once; waits for it first.
  T get() { return future_.get(); }
  // A shared handle on the result for readers elsewhere; this handle still waits for the task when it
  // goes, and is no longer valid for get().
  std::shared_future<T> share() {
    shared_ = future_.share();
    return shared_;
  }

 private:
  void wait_if_valid() const noexcept {
    if (future_.valid()) future_.wait();
    if (shared_.valid()) shared_.wait();
  }

  std::future<T> future_;
  std::shared_future<T> shared_;
};

template <class F>
auto run_in_background(F&& work) -> BackgroundTask<std::invoke_result_t<std::decay_t<F>&>> {
  using R = std::invoke_result_t<std::decay_t<F>&>;
  auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
  std::future<R> future = task->get_future();
  detail::queue_background_work([task] { (*task)(); });
  return BackgroundTask<R>(std::move(future));
}

}  // namespace util
