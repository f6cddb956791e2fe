/*
 * Prints a run's progress by comparing snapshots of the game. `of` copies the compared fields,
 * `watch` keeps such a copy as the baseline, and `report` takes a new one, prints what differs and
 * makes it the next baseline. Stingers are followed by their number instead, so one that stays in
 * the schedule over several reports is printed once.
 */
#include "game/run/event_log.h"

namespace game::run {

const char* outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Running:
      return "Running";
    case Outcome::Victory:
      return "Victory";
    case Outcome::GameOver:
      return "GameOver";
    case Outcome::Finished:
      return "Finished";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

// The ages are kept beside the texts because showing the same text again changes nothing but its
// age.
EventLog::Seen EventLog::of(const Game& g) {
  return Seen{g.run.section,
              g.run.route_banner ? std::optional(g.run.route_banner->name) : std::nullopt,
              g.run.route_banner_age,
              g.run.line,
              g.run.line_age,
              g.boss.state,
              g.run.act,
              g.run.outcome,
              g.mode};
}

void EventLog::watch(const Game& game) {
  was_ = of(game);
}

void EventLog::report(double t, const Game& g) {
  const Seen now = of(g);
  // A reference to the stored baseline, so `was_` may be replaced only after the last comparison.
  const Seen& was = was_;
  if (now.section != was.section && !now.section.empty())
    std::fprintf(out_, "%.2f section %s\n", t, now.section.c_str());
  // A banner that is new, or shown again (its age started over).
  if (g.run.route_banner && (!was.banner || now.banner_age < was.banner_age))
    std::fprintf(out_, "%.2f route %s %s\n", t, g.run.route_banner->name.c_str(),
                 g.run.route_banner->reason.c_str());
  // A repeated line is caught by its age: from 3.0 down to 0.02 means it was shown anew.
  if (g.run.line && (now.line != was.line || now.line_age < was.line_age))
    std::fprintf(out_, "%.2f %s \"%s\"\n", t, g.run.line_loud ? "growl" : "narrate", g.run.line->c_str());
  // Only the states at the two ends of the step are compared. A return to None prints nothing
  // here; the act line below marks it.
  if (now.boss != was.boss) {
    switch (now.boss) {
      case BossState::Fighting:
        std::fprintf(out_, "%.2f boss arrives hp=%u\n", t, static_cast<unsigned>(g.boss.hp_max));
        break;
      case BossState::Leaving:
        std::fprintf(out_, "%.2f boss leaves spared\n", t);
        break;
      case BossState::Destroyed:
        std::fprintf(out_, "%.2f boss destroyed\n", t);
        break;
      case BossState::None:
        break;
    }
  }
  if (now.act != was.act) std::fprintf(out_, "%.2f act %u\n", t, now.act);
  if (now.outcome != was.outcome) std::fprintf(out_, "%.2f outcome %s\n", t, outcome_name(now.outcome));
  if (now.mode == menu::Screen::Paused && was.mode == menu::Screen::Playing)
    std::fprintf(out_, "%.2f paused\n", t);
  if (now.mode == menu::Screen::Playing && was.mode == menu::Screen::Paused)
    std::fprintf(out_, "%.2f resumed protected=%.2f\n", t, static_cast<double>(g.ship.invulnerable));
  for (const audio::ScheduledStinger& s : g.audio.scheduled_stingers()) {
    if (s.number < next_stinger_) continue;
    // `seconds_ahead` is added to the previous report's time: with that at 41.00 and 0.47 ahead,
    // the report at 41.02 prints 41.47. `step_start_` must therefore move on only after this loop.
    std::fprintf(out_, "%.2f stinger %s %.2f %s\n", t, s.motif.c_str(), step_start_ + s.seconds_ahead,
                 s.chord.c_str());
    next_stinger_ = s.number + 1;
  }
  step_start_ = t;
  std::fflush(out_);
  was_ = now;
}

}  // namespace game::run
