// The parts of the game record: the ship, the world's actors, the boss, the run's progress and the clocks.
//
// A new run is an assignment of fresh parts (`Game::restart`); what outlives a run (the ground, the clocks,
// the settings, the scores) sits in parts of its own or in the game record itself. The combat and run
// rules (game/combat, game/run) take the parts they read and write, or the whole game where they need most
// of it.
//
// Units: positions in design units with the origin at the playfield centre, x right, y down; times in
// seconds; beats in song beats.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/actors.h"
#include "game/run/speed_curves.h"
#include "game/vec2.h"

namespace game {

// How the current run stands.
enum class Outcome : std::uint8_t {
  Running = 0,
  Victory = 1,   // all three bosses finished; the epilogue is running
  GameOver = 2,  // no lives left
  Finished = 3,  // the epilogue is over
};

// The route announcement shown when a route song starts, e.g. {"RUSH", "BECAUSE YOU KEPT KILLING"}.
struct RouteBanner {
  std::string name;
  std::string reason;
};

// The ship and its weapon.
struct Ship {
  Vec2 pos{0, 240};        // position
  float focus = 0;         // focus blend, 0 to 1
  float cooldown = 0;      // seconds until the next spread shot may fire
  float charge = 0;        // seconds since Fire was last held
  float invulnerable = 0;  // seconds of protection left
  std::uint32_t lives = 3;
};

// Everything that flies.
struct World {
  std::vector<Enemy> enemies;
  std::vector<Bullet> bullets;  // the ship's shots
  std::vector<EnemyBullet> enemy_bullets;
  std::vector<Particle> particles;
  std::vector<Ring> rings;
};

// The boss of the current act.
struct Boss {
  BossState state = BossState::None;
  Vec2 pos;
  std::uint16_t hp = 0;
  std::uint16_t hp_max = 0;
  float phase = 0;  // seconds of sway; drives the boss's attack angles
  float flash = 0;  // seconds of hit flash left
  float idle = 0;   // seconds since the boss was last hit (or arrived)
  float exit = 0;   // seconds since it started leaving or dying
  float burst = 0;  // `exit` at which the next burst falls
  float timer = 0;  // seconds of play without a boss; a boss arrives at 55
};

// What a run's rules give the player; ASSIST gives more. Chosen by measurement with lumarel-sim's firing
// bot (which dies at 30 to 50 s without it) over 30 seeds: 8 lives and 4 s of protection bring every run
// to the first boss (the shortest lasted 80 s; the boss comes at 56 s), where 7 lives reach it in 29 and
// 5 lives in about half; slower enemy bullets made no run longer (they linger on screen) and are left out.
struct Rules {
  bool assisted = false;    // marked in the high-score table
  std::uint32_t lives = 3;  // at the start
  float protection = 1.5f;  // seconds of invulnerability at the start and after a hit
};
Rules rules_for(bool assist);

// The run's progress: outcome, score, acts, sections, narration and the intensities the music hears.
struct Run {
  Rules rules;  // set when the run starts
  Outcome outcome = Outcome::Running;
  std::uint32_t score = 0;  // points of the current run
  std::map<std::string, std::uint32_t, std::less<>>
      section_scores;                       // points per section key ("VERSE", "RUSH", ...)
  std::set<std::string, std::less<>> seen;  // one-time narration keys
  std::size_t ending_line = 0;              // epilogue lines shown
  float ending_timer = 0;                   // seconds since the last epilogue line

  std::uint32_t act = 0;            // bosses finished so far (0 to 3)
  std::uint32_t bosses_spared = 0;  // bosses that left without being destroyed
  float taunt_until = 0;            // beat until which the boss sings its taunt
  float time = 0;                   // scaled seconds of play in this run
  std::int64_t last_beat = -1;      // last whole beat processed
  float cue_beat = -0.05f;          // cues up to this beat have been applied
  std::string section;              // the song's current subtitle, e.g. "RUSH"
  // How many times each subtitle was entered in this run; the end-of-run screen lists the phases and
  // routes played from it.
  std::map<std::string, std::uint32_t, std::less<>> section_visits;
  std::optional<RouteBanner> route_banner;
  float route_banner_age = 0;       // seconds (unscaled)
  std::optional<std::string> line;  // narration line
  float line_age = 0;               // seconds (unscaled)
  bool line_loud = false;           // growled (a boss line)

  std::uint32_t kills = 0;       // sets the number of shot lanes
  std::uint32_t chain = 0;       // kills chained within two beats
  std::uint32_t milestones = 0;  // score milestones passed
  std::uint32_t next_milestone = 512;
  std::uint32_t grazes = 0;  // grazes toward the next reward
  std::uint32_t graze_goal = 10;
  float graze_flash = 0;  // seconds of graze highlight left

  // What the fire button did: `restraint` follows whether it is released (1) or held (0), settling
  // within a few seconds; `fire_held` counts the scaled seconds it was held in this run.
  float restraint = 1;
  float fire_held = 0;

  float risk = 0;              // graze intensity, 0 to 1, decaying
  float fury = 0;              // kill intensity, 0 to 1, decaying
  float heat = 0;              // combat intensity, 0 to 1
  float rage = 0;              // the boss's rage for the music, 0 to 1
  float key_offset = 0;        // semitones the wave cues set: 0, 3, -2 or -4
  SpeedCurves speed_curves;    // the hit slow-down and the game-over tape stop
  bool results_music = false;  // the menu song has followed the game-over tape stop
};

// The clocks and the screen shake, kept across runs.
struct Clocks {
  float time = 0;            // scaled seconds of play since start (drawing clock)
  float spin = 0;            // scaled seconds of title and play time
  float shake = 0;           // screen shake amount
  float shake_decay = 4.0f;  // shake lost per second
  float beat_clock = 0;      // sum of all forward beat steps seen (never goes back)
  float song_beat = 0;       // beat value seen last frame
  float last_kill_beat = 0;  // beat of the last kill or chained graze
  std::chrono::steady_clock::time_point last_update;
  float frame_time = 0;  // smoothed wall-clock seconds per step
  float pace = 1.0f;     // game speed relative to wall time, 0.25 to 1
};

}  // namespace game
