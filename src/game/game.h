// Game: the one record of the running game, and its frame step.
//
// Everything of play lives here: screens and menus, the ship, every enemy, shot and effect, the boss,
// scores, narration, settings, the controls state and the audio director. The shell calls `update` once
// per frame with dt = 1/60 s, `handle_key` and `type_text` for keyboard events, and draws the record with
// game::render (game/render), which only reads it.
//
// The step runs in a fixed order (game.cpp); the rules of the individual steps live in game/combat (ship,
// shots, enemies, patterns, collisions, grazes) and game/run (keys, text entry, awards, narration,
// sections, bosses, restart, run style).
//
// Units: positions in design units with the origin at the playfield centre, x right, y down (x −480 to
// 480, y −360 to 360); times in seconds; beats in song beats.
//
// Thread-safety: main thread only. Its only link to other threads is the audio director.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio.h"
#include "game/actors.h"
#include "game/render/ground/ground.h"
#include "game/run/speed_curves.h"
#include "game/vec2.h"
#include "input/action.h"
#include "input/bindings.h"
#include "input/controls.h"
#include "input/key_code.h"
#include "menu/model/model.h"
#include "scores/table.h"
#include "settings/settings.h"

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

// A kill of this frame, collected by the shots step and consumed by the kill effects.
struct KillRecord {
  Vec2 pos;
  Colour colour;
};

// The game's monotonic clock. The shell uses the steady clock; the simulator and tests substitute a
// clock that advances exactly one step per update, so that pace never depends on the machine.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// A clock that advances by exactly `step` at every reading, for runs that must not depend on the machine.
Clock stepping_clock(std::chrono::steady_clock::duration step);

// What a game is built from. The defaults are the real program's: the audio director on the default
// output device, the score table from the user's data directory, the steady clock.
struct GameServices {
  std::optional<audio::Audio> audio;        // none: a default `audio::Audio` is created
  std::optional<scores::Table> scores;      // none: `scores::Table::load()`
  std::optional<input::Controls> controls;  // none: `input::Controls()` with SDL's gamepad service
  Clock clock;                              // empty: std::chrono::steady_clock::now
};

// Music readings that replace the director's: tests and tools script the beat, the subtitle and the cues
// with it to drive the music-driven rules without rendering songs.
struct ScriptedMusic {
  float beat = 0;
  std::optional<std::string> subtitle;
  std::vector<audio::Cue> cues;
};

class Game {
 public:
  // Game::new: controls and bindings, the audio director (which starts the menu music), the initial ground
  // segment and the score table. The game starts on the title screen.
  Game();
  explicit Game(GameServices services);

  // ---- Frame ----

  // Once per frame: controls update, pace measurement, `step`, controls end of frame. dt in seconds
  // (always 1/60 from the shell).
  void update(float dt);
  // The frame step in its fixed order, for menus and for play.
  void step(float dt);

  // ---- Keyboard ----

  // Every keyboard key event: physical key code, whether it was pressed, and whether the press is an
  // auto-repeat of a held key. While a name is being entered, presses go to the name entry and never reach
  // the controls; repeats and keys held since before the entry opened type nothing (the Fire key held
  // through the last hit must not fill the name with spaces).
  void handle_key(input::KeyCode key, bool pressed, bool repeat = false);
  // The text of a key press; only used while a name is being entered (A–Z, 0–9 and space, at most 10).
  void type_text(std::string_view text);
  // Releases every held key and button (window focus lost).
  void release_controls();
  // The window lost the keyboard focus: every held key is released, and a run in play opens the pause menu
  // (the player has turned to something else).
  void focus_lost();

  // ---- Run ----

  // Starts a new run: empties the actors and the run's counters, keeps settings, scores, best, the random
  // generator, the ground and the drawing clocks; mode Playing; restarts the game music.
  void restart();

  // The current beat of the music: the director's beat (its song beat, its playback position or its own
  // fallback clock at 132 beats per minute).
  float current_beat() const;
  // The current song's subtitle, the section name ("VERSE", "RUSH", ...), if any.
  std::optional<std::string> subtitle() const;
  // The cues of the current song, sorted by beat.
  const std::vector<audio::Cue>& current_cues() const;
  // One draw of the game's random generator, in [0, 1).
  float random_unit();
  // The run's progress p = min(run_time / 90, 1).
  float progress() const;
  // The scale applied to dt in play: the game-over tape stop, else the hit slow-down, else 1.
  float time_scale() const;
  // What the music hears of this frame: the song parameters, the key and the playback speed.
  audio::MusicInput music_input() const;
  // Applies the volume settings to the audio director (clamped to 0 to 1).
  void apply_volumes();
  // Reading actions through the game's bindings, this frame.
  bool held(input::Action action) const;
  bool pressed(input::Action action) const;
  Vec2 stick(input::Action action) const;
  // Whether the current score earns a row in the table (score > 0 and fewer than 8 rows or beating the
  // last row).
  bool score_qualifies() const;

  // ---- Screens and menus ----

  menu::Screen mode = menu::Screen::Title;
  menu::Screen return_mode = menu::Screen::Title;  // screen to go back to from Settings or HowToPlay
  std::size_t menu_cursor = 0;                     // selected row of the current screen
  bool quit = false;                               // set by QUIT; the shell exits on the next window event
  settings::Settings settings;  // volumes (applied to the audio), screen shake, fullscreen (by the shell)
  Vec2 view{960, 720};          // window size in pixels, written by the shell

  // ---- Run outcome and bookkeeping ----

  Outcome outcome = Outcome::Running;
  bool fire_released = false;             // after a run ended: Fire has been seen released
  std::optional<std::size_t> highlight;   // score table row to highlight after a name was entered
  std::optional<std::string> name_entry;  // the name being typed, when the score qualifies
  std::vector<bool> keys_down = std::vector<bool>(input::kKeyCodeCount, false);  // by key code
  std::vector<bool> keys_held_at_entry;  // keys down when the name entry opened, until released
  bool name_text_blocked = false;        // the text of the latest key press is not to be typed
  scores::Table scores;                  // the high-score table
  std::uint32_t score = 0;               // points of the current run
  std::uint32_t best = 0;                // largest score seen at a hit, a victory or a game over
  std::map<std::string, std::uint32_t, std::less<>>
      section_scores;                       // points per section key ("VERSE", "RUSH", ...)
  std::set<std::string, std::less<>> seen;  // one-time narration keys
  std::size_t ending_line = 0;              // epilogue lines shown
  float ending_timer = 0;                   // seconds since the last epilogue line
  std::uint32_t rng = 0x5eed1337u;          // xorshift state, seeded once

  // ---- Ship and weapon ----

  Vec2 player{0, 240};     // ship position
  float focus = 0;         // focus blend, 0 to 1
  float cooldown = 0;      // seconds until the next spread shot may fire
  float charge = 0;        // seconds since Fire was last held
  float invulnerable = 0;  // seconds of protection left
  std::uint32_t lives = 3;
  std::uint32_t kills = 0;       // sets the number of shot lanes
  std::uint32_t chain = 0;       // kills chained within two beats
  float last_kill_beat = 0;      // beat of the last kill or chained graze
  std::uint32_t milestones = 0;  // score milestones passed
  std::uint32_t next_milestone = 512;
  std::uint32_t grazes = 0;  // grazes toward the next reward
  std::uint32_t graze_goal = 10;
  float graze_flash = 0;     // seconds of graze highlight left
  float risk = 0;            // graze intensity, 0 to 1, decaying
  float fury = 0;            // kill intensity, 0 to 1, decaying
  float heat = 0;            // combat intensity, 0 to 1
  float rage = 0;            // the boss's rage for the music, 0 to 1
  float key_offset = 0;      // semitones the wave cues set: 0, 3, -2 or -4
  SpeedCurves speed_curves;  // the hit slow-down and the game-over tape stop

  // ---- World and clocks ----

  std::vector<Enemy> enemies;
  std::vector<Bullet> bullets;  // the ship's shots
  std::vector<EnemyBullet> enemy_bullets;
  std::vector<Particle> particles;
  std::vector<Ring> rings;
  std::vector<Mark> marks{initial_mark()};  // ground segments (game/render/ground)

  BossState boss_state = BossState::None;
  Vec2 boss_pos;
  std::uint16_t boss_hp = 0;
  std::uint16_t boss_hp_max = 0;
  float boss_phase = 0;  // seconds of sway; drives the boss's attack angles
  float boss_flash = 0;  // seconds of hit flash left
  float boss_idle = 0;   // seconds since the boss was last hit (or arrived)
  float boss_exit = 0;   // seconds since it started leaving or dying
  float boss_burst = 0;  // boss_exit at which the next burst falls
  float boss_timer = 0;  // seconds of play without a boss; a boss arrives at 55

  std::uint32_t act = 0;                     // bosses finished so far (0 to 3)
  std::uint32_t bosses_spared = 0;           // bosses that left without being destroyed
  float taunt_until = 0;                     // beat until which the boss sings its taunt
  float run_time = 0;                        // scaled seconds of play in this run
  float time = 0;                            // scaled seconds of play since start (drawing clock)
  float spin = 0;                            // scaled seconds of title and play time
  float distance = 0;                        // ground scroll, design units
  std::array<float, 3> tint = kInitialTint;  // ground colour tint
  float shake = 0;                           // screen shake amount
  float shake_decay = 4.0f;                  // shake lost per second
  std::int64_t last_beat = -1;               // last whole beat processed
  float beat_clock = 0;                      // sum of all forward beat steps seen (never goes back)
  float song_beat = 0;                       // beat value seen last frame
  float cue_beat = -0.05f;                   // cues up to this beat have been applied
  std::string section;                       // the song's current subtitle, e.g. "RUSH"
  // How many times each subtitle was entered in this run (emptied by restart); the end-of-run screen lists
  // the phases and routes played from it.
  std::map<std::string, std::uint32_t, std::less<>> section_visits;
  std::optional<RouteBanner> route_banner;
  float route_banner_age = 0;       // seconds (unscaled)
  std::optional<std::string> line;  // narration line
  float line_age = 0;               // seconds (unscaled)
  bool line_loud = false;           // growled (a boss line)

  // ---- Performance clocks and services ----

  std::chrono::steady_clock::time_point last_update;
  float frame_time = 0;  // smoothed wall-clock seconds per step
  float pace = 1.0f;     // game speed relative to wall time, 0.25 to 1
  input::Controls controls;
  input::Bindings<input::Action> bindings;
  audio::Audio audio;

  // When set, the beat, subtitle and cues are read from here instead of the director (tests and tools).
  std::optional<ScriptedMusic> scripted_music;

  // ---- Scratch ----

  // Per-frame lists kept as fields so that their capacity survives from frame to frame.
  std::vector<KillRecord> frame_kills;
  std::vector<Vec2> frame_grazes;

 private:
  Clock clock_;

  void menu_step(float dt);
  // Runs the slow-down and tape-stop timers and hands the music this frame's input.
  void music_step(float dt);
  void ground_step(float dts);
  void play_step(float dt);
  void confirm(menu::Item item);
  // A slider moves by 0.1 × direction (clamped to 0..1) or the toggle flips; then the volumes are applied.
  void adjust(menu::Item item, int direction);
};

}  // namespace game
