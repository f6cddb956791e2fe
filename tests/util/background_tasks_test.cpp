#include "util/background_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(BackgroundTask, RunsOffThisThreadAndGivesItsResultOrItsException) {
  auto id = util::run_in_background([] { return std::this_thread::get_id(); });
  EXPECT_NE(id.get(), std::this_thread::get_id());
  auto failing = util::run_in_background([]() -> int { throw std::runtime_error("no"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

// What a task reads must outlive it: dropping or replacing its handle waits for it, as a std::async future
// does, even when another handle on its result is still shared.
TEST(BackgroundTask, DroppingOrReplacingTheHandleWaitsForTheTask) {
  std::atomic<bool> done{false};
  auto slow = [&done] {
    std::this_thread::sleep_for(50ms);
    done = true;
  };
  { auto task = util::run_in_background(slow); }
  EXPECT_TRUE(done);

  done = false;
  auto task = util::run_in_background(slow);
  task = util::run_in_background([] {});
  EXPECT_TRUE(done);

  done = false;
  std::shared_future<void> reader;
  {
    auto shared = util::run_in_background(slow);
    reader = shared.share();
  }
  EXPECT_TRUE(done);
}

// A task may wait for one given before it: with more such waiters than threads, all still finish.
TEST(BackgroundTask, TasksWaitingOnEarlierOnesAllFinish) {
  auto first = util::run_in_background([] {
    std::this_thread::sleep_for(20ms);
    return 1;
  });
  std::shared_future<int> before = first.share();
  std::vector<util::BackgroundTask<int>> waiters;
  for (int i = 0; i < 20; ++i)
    waiters.push_back(util::run_in_background([before] { return before.get() + 1; }));
  for (auto& w : waiters) EXPECT_EQ(w.get(), 2);
}

}  // namespace
