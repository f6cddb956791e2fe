/*
 * Collects frame times and turns them into a text report and an on-screen graph, and names what
 * happened in the game during a frame. FrameStats::add() feeds running totals, a bounded queue of
 * recent times and a short list of the slowest frames; the report reads the totals and the slowest
 * list, the graph the recent queue. GameMoments::step() builds its words by comparing the game
 * with what it saw on the previous call, and add() takes such words as a plain string.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {

// A frame paced to 60 Hz measures 1/60 s give or take the timer's jitter, so a frame counts as over
// 16.7 (or 33) ms only when it is later than that by more than half a millisecond.
constexpr double kJitterMs = 0.5;
// About 17.17 ms, so a frame of 17.0 ms is still on time; the 30 Hz limit below is about 33.83 ms.
constexpr double kFrame60 = 1000.0 / 60.0 + kJitterMs;
constexpr double kFrame30 = 1000.0 / 30.0 + kJitterMs;

// The pattern may use up to four conversions, all for doubles; printf ignores arguments left over.
// Text beyond 159 characters is cut off.
std::string format(const char* pattern, double a, double b = 0, double c = 0, double d = 0) {
  char line[160];
  std::snprintf(line, sizeof line, pattern, a, b, c, d);
  return line;
}

}  // namespace

void FrameStats::add(const FrameSample& sample, std::string_view what) {
  totals_.add(sample.total_ms);
  recent_.push_back(static_cast<float>(sample.total_ms));
  if (recent_.size() > kRecent) recent_.pop_front();
  elapsed_s_ += sample.total_ms / 1000.0;
  draw_s_ += sample.draw_ms / 1000.0;
  // worst_ is kept slowest first, so its last entry is the one to beat. Most frames can leave here
  // before `what` is copied, and a tie with the last entry does not replace it.
  if (worst_.size() == kWorst && sample.total_ms <= worst_.back().sample.total_ms) return;
  // A negative at_s means the caller gave no time; the sum of frame times stands in, which already
  // includes this frame.
  Worst w{sample, sample.at_s >= 0 ? sample.at_s : elapsed_s_, std::string(what)};
  // Finds the first strictly faster entry, so frames of equal length stay in order of arrival.
  // When none is faster this is end(), and the frame is appended.
  auto at = std::find_if(worst_.begin(), worst_.end(),
                         [&](const Worst& o) { return sample.total_ms > o.sample.total_ms; });
  worst_.insert(at, std::move(w));
  if (worst_.size() > kWorst) worst_.pop_back();
}

void FrameStats::add_input_to_present(double ms) {
  inputs_.add(ms);
}

FrameSummary FrameStats::summary() const {
  FrameSummary s;
  s.frames = totals_.count();
  if (s.frames == 0) return s;
  s.median_ms = totals_.percentile(0.5);
  s.p95_ms = totals_.percentile(0.95);
  s.p99_ms = totals_.percentile(0.99);
  s.max_ms = totals_.max();
  // The two counts overlap: a frame of 40 ms is in both.
  s.over_16_7 = totals_.count_above(kFrame60);
  s.over_33 = totals_.count_above(kFrame30);
  return s;
}

// `unit` is a singular noun, since the plural is made by adding an "s".
std::string FrameStats::report(std::string_view unit) const {
  const std::string name(unit);
  if (totals_.count() == 0) return name + " times: no " + name + "s\n";
  const FrameSummary s = summary();
  std::string out = name + " times over " + std::to_string(s.frames) + " " + name + "s: " +
                    format("median %.3f ms, p95 %.3f ms, p99 %.3f ms, max %.3f ms", s.median_ms, s.p95_ms,
                           s.p99_ms, s.max_ms) +
                    "; " + std::to_string(s.over_16_7) + " over 16.7 ms, " + std::to_string(s.over_33) +
                    " over 33 ms\n";
  if (draw_s_ > 0) out += format("drawing and presenting: %.1f %% of the time\n", 100.0 * draw_share());
  out += "slowest " + name + "s:\n";
  for (const Worst& w : worst_) {
    out += format("  %.2f ms at %.2f s (update %.2f ms, of it waiting for a song render %.2f ms",
                  w.sample.total_ms, w.at_s, w.sample.update_ms, w.sample.wait_ms);
    // Samples without a drawing time leave this part out; the bracket opened above is closed
    // either way.
    if (w.sample.draw_ms > 0)
      out += format("; draw %.2f ms, %.0f %%", w.sample.draw_ms,
                    w.sample.total_ms > 0 ? 100.0 * w.sample.draw_ms / w.sample.total_ms : 0.0);
    out += "): " + (w.what.empty() ? std::string("nothing known") : w.what) + "\n";
  }
  if (inputs_.count() > 0)
    out += "input to present over " + std::to_string(inputs_.count()) + " inputs: " +
           format("median %.1f ms, p95 %.1f ms, max %.1f ms\n", inputs_.percentile(0.5),
                  inputs_.percentile(0.95), inputs_.max());
  return out;
}

// Oldest first, which the graph relies on to put the newest frame at the right edge.
std::vector<float> FrameStats::recent() const {
  return std::vector<float>(recent_.begin(), recent_.end());
}

// Call it once per frame: changes between two calls are reported together, and a state entered and
// left between them is lost. The result is empty when nothing changed.
std::string GameMoments::step(const game::Game& g) {
  std::string what;
  auto say = [&](const std::string& words) {
    if (!what.empty()) what += ", ";
    what += words;
  };
  const std::optional<std::string> song = g.audio.song();
  if (seen_) {
    // The previous screen tells a new run from a resumed one. Reaching Playing from any screen but
    // Title or Paused adds no words.
    if (g.mode != mode_) {
      if (g.mode == menu::Screen::Playing && mode_ == menu::Screen::Title) say("run start");
      if (g.mode == menu::Screen::Paused) say("paused");
      if (g.mode == menu::Screen::Playing && mode_ == menu::Screen::Paused) say("resumed");
      if (g.mode == menu::Screen::Title) say("title");
      if (g.mode != menu::Screen::Playing && g.mode != menu::Screen::Paused && g.mode != menu::Screen::Title)
        say("screen change");
    }
    // A song that stops is not announced but is still remembered below, so the same song starting
    // after silence is named again.
    if (song != song_ && song) say("song " + *song);
    if (g.boss.state != boss_) {
      if (g.boss.state == game::BossState::Fighting) say("boss arrives");
      if (g.boss.state == game::BossState::Destroyed) say("boss destroyed");
      if (g.boss.state == game::BossState::Leaving) say("boss spared");
    }
    if (g.run.act != act_) say("act " + std::to_string(g.run.act));
    if (g.run.outcome != outcome_) {
      if (g.run.outcome == game::Outcome::GameOver) say("game over");
      if (g.run.outcome == game::Outcome::Victory) say("victory");
      if (g.run.outcome == game::Outcome::Finished) say("finished");
    }
    // Only a change in the count matters: two stingers since the last call still give one word.
    if (g.audio.stingers_played() != stingers_) say("stinger");
    if (g.audio.taunts_sung() != taunts_) say("taunt");
  }
  if (!seen_) say("first frame");
  // The state is saved after all comparisons; saving it earlier would hide every change.
  seen_ = true;
  mode_ = g.mode;
  song_ = song;
  boss_ = g.boss.state;
  act_ = g.run.act;
  outcome_ = g.run.outcome;
  stingers_ = g.audio.stingers_played();
  taunts_ = g.audio.taunts_sung();
  return what;
}

void draw_frame_graph(canvas::Canvas& c, const FrameStats& stats, int width, int height,
                      std::optional<canvas::FontId> font) {
  using canvas::Color;
  using canvas::Paint;
  // Window pixels, whatever the scale: the graph is a tool, not part of the playfield.
  constexpr float kBar = 1.5f, kHeight = 100.0f, kScale = kHeight / 50.0f;  // 50 ms fills the height
  const float graph_width = kBar * static_cast<float>(FrameStats::kRecent);
  // Half the size less a margin is the bottom right corner only if the canvas origin is at the
  // window's centre with y growing downwards.
  const float right = static_cast<float>(width) / 2 - 12, bottom = static_cast<float>(height) / 2 - 12;
  const float left = right - graph_width, top = bottom - kHeight;

  canvas::Path back;
  back.rect(left - 4, top - 18, graph_width + 8, kHeight + 22);
  c.fill(back, Paint::solid(Color{0, 0, 0, 0.6f}));

  const std::vector<float> times = stats.recent();
  canvas::Path fast, slow, late;
  // Starts part way along while the queue is still filling, so the bars always end at the right
  // edge.
  float x = right - kBar * static_cast<float>(times.size());
  for (float t : times) {
    // At 2 pixels per ms a 20 ms frame is 40 pixels high; one of 80 ms is cut to the full 100.
    const float h = std::min(t * kScale, kHeight);
    // The later limit is tested first, because a late frame exceeds both. One path per colour lets
    // each group be filled in a single call.
    canvas::Path& into = t > kFrame30 ? late : t > kFrame60 ? slow : fast;
    into.rect(x, bottom - h, kBar, h);
    x += kBar;
  }
  c.fill(fast, Paint::solid(Color{0.35f, 0.85f, 0.55f, 0.9f}));
  c.fill(slow, Paint::solid(Color{1.0f, 0.8f, 0.3f, 0.95f}));
  c.fill(late, Paint::solid(Color{1.0f, 0.3f, 0.3f, 1.0f}));

  canvas::Path lines;
  // The lines stand at the limits used for the colours, jitter included, so a bar that crosses one
  // also changes colour.
  for (double ms : {kFrame60, kFrame30}) {
    const float y = bottom - static_cast<float>(ms) * kScale;
    lines.move_to(left, y);
    lines.line_to(right, y);
  }
  c.stroke(lines, Paint::solid(Color{1, 1, 1, 0.5f}).with_width(1));

  // times.back() needs at least one frame.
  if (font && !times.empty()) {
    const FrameSummary s = stats.summary();
    char label[96];
    std::snprintf(label, sizeof label, "%.1f MS   MEDIAN %.1f   MAX %.1f", static_cast<double>(times.back()),
                  s.median_ms, s.max_ms);
    c.fill_text(left, top - 16, label, Paint::solid(Color{1, 1, 1, 0.9f}),
                canvas::TextStyle{*font, 12, canvas::Align::Left});
  }
}

}  // namespace app
