#include "music/render/render_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using music::render::RenderPool;

// Several renders at once (the start-up songs, a song change during them) share the workers: every job of
// every caller runs exactly once, and each caller returns only when its own jobs are done.
TEST(RenderPool, CallersSharingTheWorkersEachGetAllTheirJobsRun) {
  RenderPool pool(2);
  ASSERT_EQ(pool.workers(), 2u);
  constexpr int kCallers = 4;
  constexpr int kJobs = 25;
  std::vector<std::vector<std::atomic<int>>> runs(kCallers);
  for (auto& r : runs) r = std::vector<std::atomic<int>>(kJobs);
  std::vector<char> complete_on_return(kCallers, 0);  // not vector<bool>: its bits share words
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      std::vector<std::function<void()>> jobs;
      for (int j = 0; j < kJobs; ++j)
        jobs.emplace_back([&, c, j] {
          if (j % 5 == 0) std::this_thread::yield();
          ++runs[c][j];
        });
      pool.run_all(jobs);
      bool all = true;
      for (const auto& r : runs[c]) all = all && r.load() == 1;
      complete_on_return[c] = all ? 1 : 0;
    });
  for (auto& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) {
    EXPECT_TRUE(complete_on_return[c]) << "caller " << c;
    for (int j = 0; j < kJobs; ++j) EXPECT_EQ(runs[c][j].load(), 1) << "caller " << c << " job " << j;
  }
}

TEST(RenderPool, RunsOffTheCallersThreadAndAnEmptyListReturnsAtOnce) {
  RenderPool pool(1);
  std::vector<std::function<void()>> none;
  pool.run_all(none);
  std::thread::id ran_on;
  std::vector<std::function<void()>> one{[&] { ran_on = std::this_thread::get_id(); }};
  pool.run_all(one);
  EXPECT_NE(ran_on, std::this_thread::get_id());
}

}  // namespace
