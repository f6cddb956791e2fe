// Calibration of the audio offset from the player's taps on a steady click.
//
// The click track's clicks fall every `kClickPeriod` seconds of the track, the first at its start. The
// director reports how much of the track the player has heard; set against the game's clock, that tells
// when each click reached the player as far as the game can know (the output's latency included). A tap's
// error is its distance to the nearest click so heard; the offset is the median error of the taps kept
// once the outliers are dropped: a player who hears the clicks 40 ms later than the game reckons taps
// 40 ms late, and the offset is +40 ms.
//
//   calibration.start();
//   calibration.observe(now, *audio.clicks_heard());   // every frame
//   calibration.tap(now);                              // every tap, as close to the key press as known
//   if (auto ms = calibration.offset_ms()) ...
//
// Times are seconds on the game's clock. Plain data; main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace game {

class Calibration {
 public:
  static constexpr double kClickPeriod = 0.6;    // seconds between clicks (100 per minute)
  static constexpr std::size_t kTapsNeeded = 8;  // taps kept (after the outliers) for a result
  static constexpr double kOutlier = 0.06;       // seconds from the median beyond which a tap is dropped
  static constexpr std::size_t kMostTaps = 32;   // the oldest taps are forgotten beyond this

  // Forgets every reading and tap.
  void start();
  // At `now`, `heard` seconds of the click track have reached the player.
  void observe(double now, double heard);
  // The player tapped at `now`. Taps before the clicks are heard count for nothing.
  void tap(double now);

  std::size_t taps() const { return taps_.size(); }
  // Each tap's distance to its nearest click, seconds (negative: early), oldest first.
  std::vector<double> errors() const;
  // The offset in whole milliseconds, once kTapsNeeded taps are left after dropping the outliers.
  std::optional<int> offset_ms() const;

 private:
  // The clock time at which the track's start reached the player: the earliest of now − heard seen. The
  // output hands the track over in blocks, so `heard` lags between them; the earliest reading is the one
  // taken right after a block, and the clock's own delays only ever make a reading later.
  std::optional<double> start_heard_;
  std::vector<double> taps_;
};

}  // namespace game
