// The run's events as one line each: what the player meets, as the sim and `lumarel --events` print it.
//
//   12.35 section VERSE
//   40.10 route RUSH <reason>
//   41.00 narrate "..."   /   growl "..."
//   90.00 boss arrives hp=75   /   boss leaves spared   /   boss destroyed
//   120.00 act 2
//   300.00 outcome Victory
//   62.10 paused   /   64.00 resumed protected=1.00
//   41.02 stinger kill 41.47 Am     (scheduled at 41.02 to sound at 41.47 on the chord Am, "-" for none)
//
// Times are the caller's (seconds of game steps). Call `watch` before a step and `report` after it: the
// lines are the differences between the two. A stinger's time of sounding counts from the step it was
// asked in: the time of the previous report.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "game/game.h"

namespace game::run {

// "Running", "Victory", "GameOver" or "Finished".
const char* outcome_name(Outcome outcome);

class EventLog {
 public:
  explicit EventLog(std::FILE* out) : out_(out) {}

  // Remembers what the events compare.
  void watch(const Game& game);
  // Prints a line for every change since `watch`, stamped `seconds`, and flushes.
  void report(double seconds, const Game& game);

 private:
  struct Seen {
    std::string section;
    std::optional<std::string> banner;
    float banner_age = 0;
    std::optional<std::string> line;
    float line_age = 0;
    BossState boss = BossState::None;
    std::uint32_t act = 0;
    Outcome outcome = Outcome::Running;
    menu::Screen mode = menu::Screen::Title;
  };
  static Seen of(const Game& game);

  std::FILE* out_;
  Seen was_;
  double step_start_ = 0;           // the time of the previous report
  std::uint64_t next_stinger_ = 0;  // the number of the first stinger not yet printed
};

}  // namespace game::run
