// Game: the one record of the running game, and its frame step.
//
// Everything of play lives here: screens and menus, the settings, the parts of a run (game/parts.h: the
// ship, every enemy, shot and effect, the boss, the run's progress, the clocks), the ground, the scores,
// the controls state and the audio director. The shell calls `update` once
// per frame with dt = 1/60 s, `handle_key` and `type_text` for keyboard events, and draws the record with
// game::render (game/render), which only reads it.
//
// The step runs in a fixed order (game.cpp); the rules of the individual steps live in game/combat (ship,
// shots, enemies, patterns, collisions, grazes) and game/run (keys, text entry, awards, narration,
// sections, bosses, restart, run style). The rules never call the audio director: what they did that the
// music answers goes to the frame's `events` (game/events.h), which the step turns into sounds after them.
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
#include "game/calibration.h"
#include "game/events.h"
#include "game/ground.h"
#include "game/parts.h"
#include "game/vec2.h"
#include "input/action.h"
#include "input/bindings.h"
#include "input/controls.h"
#include "input/key_code.h"
#include "input/layout.h"
#include "menu/model/model.h"
#include "scores/table.h"
#include "settings/settings.h"

namespace game {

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
  // Builds the game: controls and bindings, the audio director (which starts the menu music), the initial
  // ground segment and the score table. The game starts on the title screen.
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

  // Starts a new run: fresh ship (keeping its focus blend), world, boss and run; keeps the settings, the
  // scores, best, the random generator, the ground and the clocks; mode Playing; restarts the game music.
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
  // Applies every setting: the volumes, the audio offset, and the rebound controls (names that are not
  // keys, buttons or controls are ignored).
  void apply_settings();
  // Makes `layout` the controls: the bindings are rebuilt and the settings keep what differs from the
  // defaults.
  void set_layout(const input::Layout& layout);
  // A tap on the CALIBRATE screen at `when` on the game's clock (a key press calls it with the clock's
  // reading; tests and tools with a time of their own).
  void calibration_tap(std::chrono::steady_clock::time_point when);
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

  // ---- Controls, calibration and comfort ----

  input::Layout layout = input::default_layout();  // what `bindings` are made of
  std::optional<input::Control> capturing;         // the CONTROLS row waiting for a new key or button
  std::string controls_message;                    // what the last rebinding did, shown under the rows
  Calibration calibration;                         // the CALIBRATE screen's taps
  std::optional<int> calibrated_ms;                // the offset the last calibration set
  // When the next key event happened, on the game's clock, if the caller knows it better than the moment
  // `handle_key` is called (the shell polls events a frame at a time); used and forgotten by that event.
  std::optional<std::chrono::steady_clock::time_point> next_key_time;
  // A bot flies the ship: its runs end without a name entry (they never reach the player's table).
  bool name_entry_offered = true;

  // ---- The run's parts ----

  Ship ship;      // fresh each run
  World world;    // empty at the start of each run
  Boss boss;      // none at the start of each run
  Run run;        // fresh each run
  Ground ground;  // kept across runs: the title's backdrop scrolls on
  Clocks clocks;  // kept across runs

  // ---- Name entry, scores and what outlives a run ----

  bool fire_released = false;             // after a run ended: Fire has been seen released
  std::optional<std::size_t> highlight;   // score table row to highlight after a name was entered
  std::optional<std::string> name_entry;  // the name being typed, when the score qualifies
  std::vector<bool> keys_down = std::vector<bool>(input::kKeyCodeCount, false);  // by key code
  std::vector<bool> keys_held_at_entry;  // keys down when the name entry opened, until released
  bool name_text_blocked = false;        // the text of the latest key press is not to be typed
  scores::Table scores;                  // the high-score table
  std::uint32_t best = 0;                // largest score seen at a hit, a victory or a game over
  std::uint32_t rng = 0x5eed1337u;       // xorshift state, seeded once

  // ---- Services ----

  input::Controls controls;
  input::Bindings<input::Action> bindings;
  audio::Audio audio;

  // When set, the beat, subtitle and cues are read from here instead of the director (tests and tools).
  std::optional<ScriptedMusic> scripted_music;

  // ---- This frame ----

  // What the rules did in the latest step that the music answers, in order (game/events.h); emptied when
  // the next step starts. Kept as a field so that its capacity survives from frame to frame.
  std::vector<Event> events;
  // The positions one graze test found, for the graze rewards (capacity kept, as above).
  std::vector<Vec2> frame_grazes;

 private:
  Clock clock_;
  std::size_t events_played_ = 0;  // how many of `events` the director has been asked for

  void menu_step(float dt);
  // Runs the slow-down and tape-stop timers and hands the music this frame's input.
  void music_step(float dt);
  // Asks the director for the sounds of the events not yet played this step (game/events.h).
  void play_events();
  // Sings the new boss section's taunt after the sounds asked before it; its length holds the narration.
  void sing(audio::Taunt taunt);
  void ground_step(float dts);
  void play_step(float dt);
  void confirm(menu::Item item);
  // The CONTROLS screen waiting for a key or button; the CALIBRATE screen's frame (screens.cpp).
  void capture_step();
  void calibrate_step();
  void open_calibration();
  void close_calibration();
  // The music of the screen the menus return to (the pause music or the menu music).
  void resume_menu_music();
  // A slider moves by 0.1 × direction (clamped to 0..1) or the toggle flips; then the volumes are applied.
  void adjust(menu::Item item, int direction);
};

}  // namespace game
