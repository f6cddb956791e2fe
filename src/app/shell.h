// Shell: the event loop that drives the game in its window.
//
// Each loop iteration waits, polls, steps, draws and presents, so that a frame shows the input taken just
// before it: wait for the frame (the pacer, app/frame_clock.h: vertical sync where it is on and the display
// runs at 60 Hz, else a timer); take SDL's pending events and route the window events (resize, close,
// focus, keys, text) to the game; step the game once by a fixed 1/60 s; draw the frame with game::render
// and present it. The window opens when the loop starts.
//
// Routing of one window event, in order:
//   - focus gained arms the key guard (keys are dropped for 50 ms), focus lost disarms it;
//   - keyboard events are dropped while the guard holds;
//   - the game's quit flag, when set, ends the loop here (QUIT takes effect at the next window event or
//     the next draw, whichever comes first);
//   - the window follows the game's fullscreen flag (borderless fullscreen on its display, or windowed);
//     these two are also checked before every draw, so a menu's QUIT or FULLSCREEN acts in its own frame;
//   - resize, and every switch to or from fullscreen, stores the window's real size in the game (`view`,
//     0 counted as 1) and re-centres the canvas;
//   - close destroys the window and ends the loop; focus lost releases every held key and pauses a run;
//   - a key with a physical code goes to the game (F11 pressed, not repeated, toggles fullscreen first;
//     F3 likewise toggles the frame-time graph); text typed goes to Game::type_text.
//
// Every frame is timed (FrameStats, app/frame_stats.h): from the loop's wake for it to the wake for the next
// (the wait that paces it included), with its draw, its step and the step's wait for a song render; so is
// every key and gamepad button event, from its SDL timestamp to the end of the buffer swap after the step
// that used it (input to present). `lumarel --frame-stats` prints the statistics at exit.
//
// Main thread only. The shell borrows the game; the game must outlive it.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/frame_clock.h"
#include "app/frame_stats.h"
#include "app/game_window.h"
#include "app/render_scale.h"
#include "game/game.h"
#include "game/run/event_log.h"
#include "input/key_code.h"

namespace app {

// A window event as the shell routes it; SDL's events are translated into these.
struct WindowEvent {
  enum class Kind { Resized, CloseRequested, FocusGained, FocusLost, Key, Text, Other };
  Kind kind = Kind::Other;
  Uint32 window_id = 0;
  int width = 0;  // Resized, pixels
  int height = 0;
  std::optional<input::KeyCode> key;  // Key: the physical key, none for keys without a code
  bool pressed = false;               // Key
  bool repeat = false;                // Key: an auto-repeat of a held key
  std::string text;                   // Text: UTF-8
  Uint32 timestamp = 0;               // SDL's, milliseconds

  bool keyboard() const { return kind == Kind::Key || kind == Kind::Text; }
};

// The window event carried by an SDL event, or none for events that are not about a window.
std::optional<WindowEvent> window_event_of(const SDL_Event& event);

class Shell {
 public:
  explicit Shell(game::Game& game, unsigned frame_rate = 60);

  // Runs the loop until the window closes or the game quits. Needs SDL's video subsystem.
  void run();

  // The loop's pieces, for tests
  // -----------------------------------------------------------------------------

  // Creates the window, once; when that fails, the loop is asked to end.
  void open_window();
  // Routes one SDL event (SDL_QUIT ends the loop; window events as above).
  void dispatch(const SDL_Event& event);
  // Routes one window event.
  void route(const WindowEvent& event);
  // Before the events of a frame: waits until the frame is due (nothing with vertical sync).
  void wait_for_frame();
  // After the events: one game step, whose frame is then due.
  void step();
  // Draws the frame due after the last step, if any (draw_frame), and notes what pacing and the canvas
  // need from it.
  void present_frame();
  // Follows the game's quit and fullscreen flags, then, unless the loop is ending, draws the game and
  // presents it.
  void draw_frame();

  bool exit_requested() const { return exit_; }
  // True when the window could not be created: the program could not start.
  bool start_failed() const { return start_failed_; }
  // Prints the run's events to `out` as they happen (see game/run/event_log.h), stamped with the game time,
  // and after each step the keys pressed and released that it took ("12.35 key Enter down", "... up"), so
  // that a driver of the program knows when a key it sent has reached the game.
  void print_events(std::FILE* out) {
    events_.emplace(out);
    events_out_ = out;
  }
  GameWindow* window() { return window_ ? &*window_ : nullptr; }
  const GameWindow* window() const { return window_ ? &*window_ : nullptr; }
  // Called after every game step (the saved settings watch the game here).
  void on_step(std::function<void()> hook) { on_step_ = std::move(hook); }
  // Frame times so far (from the second frame on) and what happened on the slowest; F3 shows them.
  const FrameStats& frame_stats() const { return stats_; }
  bool frame_graph_visible() const { return graph_visible_; }
  Pacer::Mode pacing() const { return pacer_.mode(); }
  // The scale the playfield was last drawn at (RENDER SCALE).
  float pixel_scale() const { return scaler_.scale(game_.settings.render_scale); }
  // What the window's canvas held at the end of the last frame (none before the first).
  const std::optional<canvas::CanvasMemory>& canvas_memory() const { return canvas_memory_; }
  // Replaces the clock the key guard reads (tests).
  void set_clock(std::function<Clock::time_point()> now) { now_ = std::move(now); }

 private:
  void input(const WindowEvent& event);
  // Ends the loop when the game has quit (false), else applies its fullscreen flag (true).
  bool follow_game();
  void sync_fullscreen();
  void follow_window_size();
  void end_frame();

  game::Game& game_;
  std::optional<GameWindow> window_;  // the game's window, from open_window() until it closes
  bool window_tried_ = false;         // open_window() has run: a failed window is not tried again
  bool exit_ = false;
  bool start_failed_ = false;
  bool frame_due_ = false;  // a step has run whose frame is not drawn yet
  bool stepped_ = false;    // the frame being timed has had its step
  std::optional<game::run::EventLog> events_;
  std::FILE* events_out_ = nullptr;
  std::vector<std::pair<input::KeyCode, bool>> keys_taken_;  // pressed (true) or released since the last step
  std::uint64_t steps_ = 0;                                  // game steps so far: the events' clock
  KeyGuard guard_;
  std::chrono::nanoseconds interval_;
  Pacer pacer_;
  Clock::time_point last_wake_;         // when the loop last woke for a frame
  std::vector<Uint32> inputs_;          // SDL timestamps of the input events not yet stepped
  std::vector<Uint32> stepped_inputs_;  // ... of those the last step used, until its frame is presented
  std::function<Clock::time_point()> now_;
  std::function<void()> on_step_;
  // The fullscreen state the window system last refused, so that a refusal is reported and tried once.
  std::optional<bool> refused_fullscreen_;
  FrameStats stats_;
  GameMoments moments_;
  FrameSample frame_;  // the frame being timed: its step, then its draw
  bool graph_visible_ = false;
  std::optional<canvas::CanvasMemory> canvas_memory_;
  RenderScaler scaler_;
};

// The program: creates the event loop (SDL video), the game with the saved settings and the command line's
// options, and the shell, and runs it. Returns the exit code: 0 when the loop ends, 1 when the program cannot
// start (no event loop, no window or no OpenGL 3.3).
int run_main(const Options& options = {});

}  // namespace app
