// Frame statistics: how long frames took, and what happened on the slowest ones.
//
//   FrameStats stats;
//   GameMoments moments;
//   ... every frame:  stats.add(FrameSample{period_ms, update_ms, draw_ms, wait_ms}, moments.step(game));
//   ... at exit:      std::fputs(stats.report("frame").c_str(), stderr);
//
// `lumarel --frame-stats` prints the report of the window's frames at exit; F3 shows the recent frame times
// as a graph (draw_frame_graph); lumarel-sim prints the same report for its update times. The report gives
// the distribution (median, 95th and 99th percentile, maximum, frames over 16.7 and over 33 ms), the share of
// the time spent drawing, the five slowest frames with their parts and what happened on them ("run start",
// "song rush2", "boss arrives", "stinger", "taunt", or "nothing known"), and the input-to-present time:
// from an input event's SDL timestamp to the buffer swap of the frame whose step used it.
//
// The distributions are binned (app/time_histogram.h), so the statistics take the same memory after hours
// as after a minute.
//
// Main thread only; plain values.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/time_histogram.h"
#include "canvas/canvas.h"
#include "game/game.h"

namespace app {

// One frame, in milliseconds of wall time.
struct FrameSample {
  double total_ms = 0;   // the frame as the player sees it: from the end of one frame to the end of the next
  double update_ms = 0;  // the game step
  double draw_ms = 0;    // drawing and presenting (0 where nothing is drawn)
  double wait_ms = 0;    // of the update, blocked on a song render
  // When the frame ended, seconds from the first; negative: the sum of the frames so far.
  double at_s = -1;
};

struct FrameSummary {
  std::size_t frames = 0;
  double median_ms = 0, p95_ms = 0, p99_ms = 0, max_ms = 0;
  std::size_t over_16_7 = 0;  // frames longer than 1/60 s by more than the timer's jitter (0.5 ms)
  std::size_t over_33 = 0;    // frames longer than 1/30 s, likewise
};

class FrameStats {
 public:
  static constexpr std::size_t kWorst = 5;
  static constexpr std::size_t kRecent = 240;  // frames kept for the graph: four seconds

  // `what`: what happened on this frame, in short words; may be empty.
  void add(const FrameSample& sample, std::string_view what = {});
  // One input's time from its event to the present of the frame that showed it.
  void add_input_to_present(double ms);

  FrameSummary summary() const;
  // Of all frames' time, the share spent drawing and presenting (0 to 1).
  double draw_share() const { return elapsed_s_ > 0 ? draw_s_ / elapsed_s_ : 0; }
  const TimeHistogram& input_to_present() const { return inputs_; }
  // Several lines, each ending in a line feed; `unit` names what was timed ("frame", "update").
  // Without frames, one line saying so.
  std::string report(std::string_view unit) const;

  // The most recent frame times (total_ms), oldest first, at most kRecent.
  std::vector<float> recent() const;

 private:
  struct Worst {
    FrameSample sample;
    double at_s = 0;  // when it ended
    std::string what;
  };
  TimeHistogram totals_;
  std::deque<float> recent_;  // the last kRecent totals
  TimeHistogram inputs_;
  double elapsed_s_ = 0;      // the sum of the frames so far
  double draw_s_ = 0;         // of it, drawing
  std::vector<Worst> worst_;  // slowest first, at most kWorst
};

// What changed in the game since the last call, as short words joined by ", ": "run start", "song rush2",
// "boss arrives", "boss destroyed", "act 2", "game over", "paused", "stinger", "taunt", "screen settings"...
// Empty when nothing did.
class GameMoments {
 public:
  std::string step(const game::Game& g);

 private:
  bool seen_ = false;
  menu::Screen mode_ = menu::Screen::Title;
  std::optional<std::string> song_;
  game::BossState boss_ = game::BossState::None;
  std::uint32_t act_ = 0;
  game::Outcome outcome_ = game::Outcome::Running;
  std::uint64_t stingers_ = 0;
  std::uint64_t taunts_ = 0;
};

// The F3 graph: the recent frame times as bars in the window's lower-right corner, with lines at 16.7 and
// 33 ms. Draws in window pixels around the canvas's current transform (origin at the window centre).
void draw_frame_graph(canvas::Canvas& c, const FrameStats& stats, int width, int height,
                      std::optional<canvas::FontId> font);

}  // namespace app
