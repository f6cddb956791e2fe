// Combat: the ship and its shots, enemy motion and volleys, bullet patterns, set pieces, waves, grazes and
// every collision test. Free functions on the parts of the game they use (the ship, the world, the boss,
// the frame's events), or on `Game` where they need most of it; called from the frame step (game.cpp) and
// from the section and boss rules (game/run). What the music answers goes to the frame's events
// (game/events.h), never to the audio director.
//
// Every random value comes from the game's generator (`rng`, game/random.h), drawn in the order written
// here, so a run is reproducible from its input. Collision and graze tests compare squared distances with a
// strict "less than". Lists are filtered in place and keep their order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "game/actors.h"
#include "game/events.h"
#include "game/vec2.h"

namespace game {
class Game;
struct Boss;
struct Ship;
struct World;
}  // namespace game

namespace game::combat {

// ---- Weapon ----

// Lane level by kill count: 0 below 30, 1 from 30, 2 from 150, 3 from 350.
std::uint32_t lane_level(std::uint32_t kills);
// Spread lanes by kill count: 1, 3, 5 or 7.
std::uint32_t lane_count(std::uint32_t kills);
// Charge level of `charge` seconds: how many of 0.9, 2.0 and 3.4 s it has reached (0 to 3).
std::uint32_t charge_level(float charge);

// ---- Spawning ----

// Draws an enemy kind by the act and the run's progress.
Kind roll_kind(Game& game);
// Appends one enemy of `kind` at `pos` with the kind's hit points.
void spawn_enemy(World& world, Kind kind, Vec2 pos);
// One enemy of `kind` at x = 440 × (2u − 1) (one draw of `rng`).
void spawn_at_random_x(World& world, std::uint32_t& rng, Kind kind);
// One wave: a budget of int(4p) + act + 1 spent on drawn kinds (Drifters when a kind costs too much).
void spawn_wave(Game& game);

// ---- Bullet patterns ----

// `count` bullets from `pos` at angle + 2π·j/count, `speed` design units per second, no homing.
void bullet_ring(World& world, Vec2 pos, int count, float angle, float speed);
// One bullet from `pos` aimed at the ship at `ship`, speed 190, homing for 1 s.
void enemy_homer(World& world, Vec2 ship, Vec2 pos);
// Three bullets from `pos` at aim − spread, aim, aim + spread (radians; aim: toward `ship`), no homing.
void aimed_fan(World& world, Vec2 ship, Vec2 pos, float spread, float speed);

// ---- Set pieces ----

void surge(World& world, std::uint32_t& rng);  // two Divers at random x
void curtain(World& world,
             std::uint32_t& rng);             // a row of eight bullets falling from the top, randomly offset
void minion(World& world, const Boss& boss);  // a 1-hp Drifter just below the boss
// Eight bullets from the boss at 1.7·phase + k·π/4, speed 170.
void eight_way_ring(World& world, const Boss& boss);

// ---- Frame steps ----

// Focus blend toward 1 while `focused` (the Focus action is held), else toward 0; the music hears it as
// "focus".
void update_focus(Ship& ship, bool focused, float dts);
// Moves the ship along `stick` (the Move action, length at most 1; slower while `focused`) and keeps it on
// the playfield.
void move_ship(Ship& ship, Vec2 stick, bool focused, float dts);
// Spread shots while Fire is held, one charged shot on the press after charging, charge ticks; each with
// its event.
void fire(Game& game, float dts);
// Moves every enemy by its kind and grazes the ones newly within graze range.
void move_enemies(Game& game, float dts);
// Removes enemies below y 400 or beyond |x| 520.
void remove_escaped_enemies(World& world);
// Steers homing bullets, moves all, grazes, removes those out of bounds.
void move_enemy_bullets(Game& game, float dts);
// Moves the ship's shots and removes those that left the top or the sides.
void move_shots(World& world, float dts);
// Shots against the fighting boss and the enemies. Each enemy destroyed is removed and leaves a Destroyed
// event (its position and colour) for the kill effects; shots that only hit leave one Struck event.
void resolve_shots(World& world, Boss& boss, std::vector<Event>& events);
// Volleys of the enemies more than 60 above the ship on whole beat `beat`.
void enemy_volleys(Game& game, std::int64_t beat);
// Whether the ship at `ship` touches an enemy, the fighting boss or an enemy bullet.
bool ship_collides(const World& world, const Boss& boss, Vec2 ship);
// Particles move and age; the dead are removed.
void update_particles(World& world, float dts);
// Rings age; large ones clear enemy bullets when `clear_bullets` (2 points each); spent rings are removed.
void update_rings(Game& game, float dts, bool clear_bullets);

// ---- Effects ----

// Ten particles of `colour` from `pos` at angles 2π·i/10, speed 90 + 180u (a draw of `rng` each), life 0.45
// s.
void burst(World& world, std::uint32_t& rng, Vec2 pos, canvas::Color colour);
// Adds a ring at `pos`.
void add_ring(World& world, Vec2 pos, RingKind kind, float age, float life);

// ---- Grazes ----

// Rewards the positions grazed in one test (enemies or enemy bullets): a Grazes event, risk, points, chain
// upkeep, graze goals with their life or points (a GrazeReward event), white sparks. Nothing happens for
// an empty list.
void register_grazes(Game& game, std::span<const Vec2> grazed);

}  // namespace game::combat
