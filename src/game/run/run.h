// Run rules: awards and section keys, kill effects and chains, the hit, narration, the boss timeline, the
// beat step, cues, section changes, the epilogue and the run style. Free functions on `Game`, or on the
// parts of it they use, called from the frame step (game.cpp). What the music answers goes to the frame's
// events (game/events.h), never to the audio director.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio.h"

namespace game {
class Game;
struct Run;
}  // namespace game

namespace game::run {

// ---- Awards ----

// The section an award is booked to: "RUSH", "WIRE", "BRIDGE" or "BOSS" for those subtitles, "VERSE" for any
// other subtitle or none.
std::string_view section_key(std::optional<std::string_view> subtitle);
// Adds `points` to the score and to the current section's booking.
void award(Game& game, std::uint32_t points);
// Points booked to `section`, 0 when none.
std::uint32_t section_score(const Run& run, std::string_view section);

// Kill effects of the frame's kills (its Destroyed events): particles, fury, lanes, chain points,
// milestones, and a Kill event for each (LanesOpened before it and Milestone after it when they apply).
void kill_effects(Game& game);
// Ends a chain that has gone more than two beats without a kill or a chained graze.
void chain_timeout(Game& game);
// Follows the fire button (`firing`: held this frame): how much of the recent play it was released, and how
// long it was held.
void measure_restraint(Run& run, bool firing, float dts);
// Whether the fire button was released for most of the recent play (the route reason) or of the run.
bool held_fire_lately(const Run& run);
bool held_fire_over_run(const Run& run);

// The consequences of the ship being hit: lane loss, enemies burst, a life lost (a ShipHit event), or the
// game over.
void take_hit(Game& game);

// ---- Narration ----

// Shows `text` as the narration line, unless the boss is singing its taunt.
void narrate(Game& game, std::string_view text);
// Shows `text` as a loud line, always.
void growl(Run& run, std::string_view text);

// ---- Sections, bosses, acts ----

// Boss hit points for an act (75, 375, 875; later acts as the third).
std::uint16_t boss_hit_points(std::uint32_t act);
// The boss's arrival, descent, sway, idle leave and destruction; the victory after the third.
void boss_timeline(Game& game, float dts);
// A fighting boss at 0 hit points starts dying.
void boss_destroyed_check(Game& game);
// On a new whole beat: volleys, spawns by section, boss attacks by remaining health.
void beat_step(Game& game);
// Applies the cues of the songs that fall between the last frame's beat and this one.
void follow_cues(Game& game);
// Reacts to a new song subtitle: route banners, boss lines, narration once per act. A new boss section
// returns the taunt the boss sings; the caller has it sung and holds the narration for its length
// (`Run::taunt_until`).
std::optional<audio::Taunt> section_change(Game& game);
// The victory epilogue: three lines by run style, 4.5 s apart, then the run is finished.
void epilogue(Game& game, float dt);

// ---- Run style ----

// "PACIFIST", "METRONOME", "BALANCED", "RUSHER" or "WIREWALKER", from the section scores and spared bosses;
// "SCATTERSHOT" instead of "PACIFIST" for a run that held the fire button down most of the time.
std::string_view run_style(const Run& run);

// ---- Keys and text ----

// Starts a name entry when the score qualifies for the table.
void start_name_entry(Game& game);
// Submits the name being entered: inserts it with the score and style, highlights the row.
void submit_name(Game& game);
// Appends the acceptable characters of `text` to the name being entered, if one is (upper-cased, at most 10).
void append_name_text(std::optional<std::string>& name_entry, std::string_view text);
// Removes the last character of the name being entered, if one is.
void erase_name_character(std::optional<std::string>& name_entry);

}  // namespace game::run
