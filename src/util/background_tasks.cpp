#include "util/background_tasks.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "util/thread_priority.h"

namespace util::detail {
namespace {

// Enough threads that a song change never queues behind the renders and the parse that start with the
// program: most of them wait on the render workers rather than compute.
constexpr int kThreads = 8;

class BackgroundThreads {
 public:
  BackgroundThreads() {
    for (int i = 0; i < kThreads; ++i) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~BackgroundThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void queue(std::function<void()> work) {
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

 private:
  void run() {
    lower_this_thread_priority();
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, with nothing left
      std::function<void()> work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      work = nullptr;  // what the task held goes here, not under the lock
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

void queue_background_work(std::function<void()> work) {
  static BackgroundThreads threads;
  threads.queue(std::move(work));
}

}  // namespace util::detail
