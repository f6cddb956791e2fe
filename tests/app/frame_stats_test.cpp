// Frame statistics: the distribution and the slowest frames with what happened on them.
#include "app/frame_stats.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(FrameStats, SummarisesTheDistributionAndKeepsTheFiveSlowestInOrder) {
  FrameStats stats;
  // 100 frames: 1..100 ms, the slow ones with a reason.
  for (int i = 1; i <= 100; ++i) {
    const std::string what = i == 100 ? "song rush" : i == 97 ? "boss arrives" : "";
    // The last field is the frame's end in seconds, and the report uses it as given: frame 100
    // ends at 100 / 60 = 1.67 s, although the frame times add up to 5.05 s.
    stats.add(FrameSample{static_cast<double>(i), 0.5, 0.25, i == 100 ? 60.0 : 0.0, i / 60.0}, what);
  }
  const FrameSummary s = stats.summary();
  EXPECT_EQ(s.frames, 100u);
  // Percentiles are values that occurred, picked by rank: the 50th of 100 is 50, where averaging
  // the middle two would give 50.5.
  EXPECT_DOUBLE_EQ(s.median_ms, 50);
  EXPECT_DOUBLE_EQ(s.p95_ms, 95);
  EXPECT_DOUBLE_EQ(s.p99_ms, 99);
  EXPECT_DOUBLE_EQ(s.max_ms, 100);
  EXPECT_EQ(s.over_16_7, 83u);  // 18..100: 17 ms is within a paced frame's jitter of 16.7
  EXPECT_EQ(s.over_33, 67u);    // 34..100

  const std::string report = stats.report("frame");
  EXPECT_NE(
      report.find(
          "frame times over 100 frames: median 50.000 ms, p95 95.000 ms, p99 99.000 ms, max 100.000 ms; "
          "83 over 16.7 ms, 67 over 33 ms\n"),
      std::string::npos)
      << report;
  // Slowest first, with when they ended.
  const auto first = report.find(
      "100.00 ms at 1.67 s (update 0.50 ms, of it waiting for a song render 60.00 ms; "
      "draw 0.25 ms, 0 %): song rush\n");
  const auto fourth = report.find("97.00 ms at 1.62 s");
  const auto fifth = report.find("96.00 ms at");
  EXPECT_NE(first, std::string::npos) << report;
  // A missing entry gives npos, the largest position. Were the 97 ms entry missing, the next check
  // would fail; were the 96 ms one missing, only the full search for its line further down would
  // show it.
  EXPECT_LT(first, fourth);
  EXPECT_LT(fourth, fifth);
  EXPECT_NE(report.find("boss arrives"), std::string::npos);
  EXPECT_NE(report.find("96.00 ms at 1.60 s (update 0.50 ms, of it waiting for a song render 0.00 ms; draw "
                        "0.25 ms, 0 %): nothing known\n"),
            std::string::npos)
      << "a slow frame without a reason says so";
  // The search includes "at" because the summary line also holds a 95 ms figure, as p95.
  EXPECT_EQ(report.find("95.00 ms at"), std::string::npos) << "only five are kept";
  EXPECT_EQ(stats.recent().size(), 100u);
}

TEST(FrameStats, ReportsTheDrawsShareAndTheInputToPresentTime) {
  FrameStats stats;
  // The share is total draw time over total frame time, 50 / 200 ms. The 10 ms waits of the first
  // five frames stay in the total; without them it would be 50 / 150.
  for (int i = 0; i < 10; ++i) stats.add(FrameSample{20, 5, i < 5 ? 10.0 : 0.0});
  EXPECT_DOUBLE_EQ(stats.draw_share(), 0.25);
  EXPECT_EQ(stats.report("frame").find("input to present"), std::string::npos) << "no inputs, no line";
  // Added out of order on purpose: sorted they are 9, 10, 11, 12, 30, so the median is the third,
  // and p95 (rank 4.75, rounded up to 5) is the last.
  for (double ms : {9.0, 11.0, 10.0, 12.0, 30.0}) stats.add_input_to_present(ms);
  const std::string report = stats.report("frame");
  EXPECT_NE(report.find("drawing and presenting: 25.0 % of the time\n"), std::string::npos) << report;
  EXPECT_NE(report.find("input to present over 5 inputs: median 11.0 ms, p95 30.0 ms, max 30.0 ms\n"),
            std::string::npos)
      << report;
}

TEST(FrameStats, AnHourOfFramesTakesNoMoreMemoryThanAMinute) {
  // Binned: percentiles to a hundredth of a millisecond below 100 ms, and whole milliseconds above.
  TimeHistogram h;
  // An hour at 60 frames a second: 2,160 frames of 250.4 ms and 213,840 of 16.7 ms.
  for (int i = 0; i < 216'000; ++i) h.add(i % 100 == 0 ? 250.4 : 16.7);
  EXPECT_EQ(h.count(), 216'000u);
  EXPECT_DOUBLE_EQ(h.percentile(0.5), 16.7);
  // Rank 214,920 lies beyond the 213,840 fast frames, so it reads the slow bin, which holds whole
  // milliseconds. The maximum is kept apart from the bins and stays exact.
  EXPECT_DOUBLE_EQ(h.percentile(0.995), 250.0);
  EXPECT_DOUBLE_EQ(h.max(), 250.4);
  EXPECT_EQ(h.count_above(17.2), 2160u);
  EXPECT_EQ(h.percentile(0), 16.7) << "the smallest rank is the first value";
  // An empty histogram has no rank to read and answers 0.
  EXPECT_EQ(TimeHistogram().percentile(0.5), 0);
}

TEST(FrameStats, ReportsWhenThereAreNoFrames) {
  EXPECT_EQ(FrameStats().report("update"), "update times: no updates\n");
  EXPECT_EQ(FrameStats().summary().frames, 0u);
}

TEST(FrameStats, FramesWithoutATimeEndAtTheSumOfTheFramesSoFar) {
  FrameStats stats;
  stats.add(FrameSample{500});
  stats.add(FrameSample{1500});
  stats.add(FrameSample{250});
  // The slowest frame ends at 500 + 1500 ms = 2.00 s; the 250 ms frame added after it must not
  // move that time.
  EXPECT_NE(stats.report("frame").find("1500.00 ms at 2.00 s"), std::string::npos) << stats.report("frame");
}

TEST(FrameStats, RecentKeepsTheLastFourSeconds) {
  FrameStats stats;
  for (int i = 0; i < 1000; ++i) stats.add(FrameSample{static_cast<double>(i)});
  const auto recent = stats.recent();
  // Stops the test on a wrong size, since back() and front() need a list that is not empty.
  ASSERT_EQ(recent.size(), FrameStats::kRecent);
  EXPECT_EQ(recent.back(), 999.0f);
  // Each frame's time equals its index, so the ends show which frames were kept: a fixed number of
  // the newest, oldest first.
  EXPECT_EQ(recent.front(), static_cast<float>(1000 - FrameStats::kRecent));
}

}  // namespace
}  // namespace app
