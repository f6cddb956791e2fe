// hud::State: everything the HUD shows, as plain values.
//
// The game's render operation fills one State from the game record every frame (game/render/hud_view.h)
// and the HUD reads nothing else, so the HUD can be drawn and tested from a hand-made State.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hud {

// Where the run stands; the end-of-run screen is drawn over the HUD for GameOver and RunComplete.
enum class Phase : std::uint8_t {
  Running,      // playing (or paused, or a menu opened from the run)
  Epilogue,     // the last boss is finished and the closing lines are being told
  GameOver,     // no lives left
  RunComplete,  // the epilogue is over
};

// A big announcement that rises and fades over three seconds (a route banner).
struct TitleCard {
  std::string title;  // e.g. "RUSH"; also picks the colour
  std::string line;   // e.g. "BECAUSE YOU KEPT KILLING"
  float age = 0;      // seconds since it was set
};

// The narration line as typed out so far.
struct Narration {
  std::string text;
  bool glitched = false;  // a loud (growled) line: drawn larger, three times with colour fringes
};

// One row of the high-score table.
struct ScoreRow {
  std::string name;
  std::uint32_t score = 0;
  bool assisted = false;  // shown with an ASSIST mark
};

// How often a phase or a route was played in this run.
struct Tally {
  std::string name;  // "VERSE", "BOSS", "RUSH", "WIRE" or "BRIDGE"
  std::uint32_t count = 0;
};

struct State {
  // Score
  std::uint32_t score = 0;
  std::uint32_t best = 0;        // shown as max(score, best)
  std::uint32_t multiplier = 1;  // 1 to 8; drawn only above 1
  std::uint32_t lives = 0;
  std::uint32_t to_next_life = 0;  // what is still needed for the next extra life

  // Power: level 0 to 3 (pips lit); below 3, how many more are needed for the next level
  std::uint32_t power = 0;
  std::uint32_t power_needed = 0;

  // Meters, each 0 to 1
  float heat = 0;
  float grazing = 0;
  float killing = 0;
  float holding_fire = 1;  // how much of the recent play the fire button was released
  float pulse = 0;         // (1 - frac(beat))^2: 1 on each beat, decaying to 0 before the next

  // Music
  std::string section;                    // the game song's subtitle, empty when none
  std::optional<std::string> next_route;  // "RUSH", "WIRE" or "BRIDGE" when one is predicted
  std::vector<float> layer_levels;        // peak level per layer of the game music

  // How strongly each of the top panels (hud::panels(), left then right) is backed by a dark plate, 0 to
  // 1: the game raises it as the boss comes under a panel, so that the panel's text stays readable.
  std::array<float, 2> panel_backing{};

  std::optional<TitleCard> title_card;
  std::optional<Narration> narration;

  Phase phase = Phase::Running;

  // End of the run
  std::string style;                      // "RUSHER", "WIREWALKER", "PACIFIST", "METRONOME", ...
  std::vector<ScoreRow> table;            // the high scores, best first, at most 8
  std::optional<std::size_t> highlight;   // the row just added
  std::optional<std::string> name_entry;  // the name typed so far, while one is being entered
  std::string restart_key = "FIRE";       // the prompts' keys: "{restart} TO RESTART   {title} FOR THE TITLE"
  std::string title_key = "ESC";
  bool quiet_route_opened = false;  // a BRIDGE was played in this run
  std::vector<Tally> phases;        // VERSE and BOSS, played at least once, most first
  std::vector<Tally> routes;        // RUSH, WIRE and BRIDGE, played at least once, most first
};

// Tallies as the end screen lists them: those with a count of 0 dropped, the rest by count, most first,
// ties kept in the order given (VERSE, BOSS; RUSH, WIRE, BRIDGE).
std::vector<Tally> ranked(std::vector<Tally> in_listed_order);

}  // namespace hud
