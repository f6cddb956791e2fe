#include "app/shell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/memory_report.h"
#include "app/settings_keeper.h"
#include "audio/album.h"
#include "game/autopilot/autopilot.h"
#include "game/render/render.h"
#include "game/render/warm_up.h"
#include "hud/font.h"
#include "input/sdl_keys.h"
#include "util/memory.h"

namespace app {

std::optional<WindowEvent> window_event_of(const SDL_Event& event) {
  WindowEvent e;
  e.timestamp = event.common.timestamp;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      e.window_id = event.window.windowID;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          e.kind = WindowEvent::Kind::Resized;
          e.width = event.window.data1;
          e.height = event.window.data2;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          e.kind = WindowEvent::Kind::CloseRequested;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          e.kind = WindowEvent::Kind::FocusGained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          e.kind = WindowEvent::Kind::FocusLost;
          break;
        default:
          e.kind = WindowEvent::Kind::Other;
          break;
      }
      return e;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      e.kind = WindowEvent::Kind::Key;
      e.window_id = event.key.windowID;
      e.key = input::from_sdl_scancode(event.key.keysym.scancode);
      e.pressed = event.type == SDL_KEYDOWN;
      e.repeat = event.key.repeat != 0;
      return e;
    case SDL_TEXTINPUT:
      e.kind = WindowEvent::Kind::Text;
      e.window_id = event.text.windowID;
      e.text = event.text.text;
      return e;
    default:
      return std::nullopt;
  }
}

Shell::Shell(game::Game& game, unsigned frame_rate)
    : game_(game),
      interval_(frame_interval(frame_rate)),
      pacer_(interval_, Pacer::Mode::Timer, Clock::now()),
      now_([] { return Clock::now(); }) {}

void Shell::run() {
  open_window();
  SDL_Event event;
  while (!exit_) {
    wait_for_frame();
    while (SDL_PollEvent(&event)) dispatch(event);
    if (exit_) break;
    step();
    present_frame();
  }
}

void Shell::open_window() {
  if (window_ || window_tried_) return;
  window_tried_ = true;
  window_ = GameWindow::create();
  if (!window_) {
    exit_ = true;
    start_failed_ = true;
    return;
  }
  game_.view = {static_cast<float>(window_->width()), static_cast<float>(window_->height())};
  const bool vsync = window_->vsync_at(static_cast<int>(std::lround(1.0 / step_seconds(interval_))));
  pacer_ = Pacer(interval_, vsync ? Pacer::Mode::Vsync : Pacer::Mode::Timer, Clock::now());
  scaler_ = RenderScaler(window_->canvas().software_renderer());
  // Frames of play drawn unseen, so that a software GL driver compiles its shaders now rather than in
  // the frame where the player starts a run (game/render/warm_up.h). On llvmpipe the first costs about
  // 100 ms and the second still about 30 (a steady frame: 13); after two, the run's first frame draws in
  // about 10 ms where it took 31 to 34 without them.
  for (int frame = 0; frame < 2; ++frame) {
    window_->begin_frame();
    game::draw_warm_up(game_, window_->canvas(), game_.view);
    window_->draw_unseen();
  }
  // Typed text (the name entry) arrives as text events; SDL sends them only while text input is on.
  SDL_StartTextInput();
}

void Shell::dispatch(const SDL_Event& event) {
  if (event.type == SDL_QUIT) {
    exit_ = true;
    return;
  }
  // Gamepads reach the game through their own state, read in the step; their events are timed here.
  if (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP)
    inputs_.push_back(event.common.timestamp);
  if (auto e = window_event_of(event)) route(*e);
}

void Shell::route(const WindowEvent& event) {
  if (!window_ || event.window_id != window_->id()) return;
  const Clock::time_point now = now_();
  if (event.kind == WindowEvent::Kind::FocusGained) guard_.focus_gained(now);
  if (event.kind == WindowEvent::Kind::FocusLost) guard_.focus_lost();
  // The key that switched to the window must not reach the game.
  if (event.keyboard() && guard_.drops(now)) return;
  if (event.kind == WindowEvent::Kind::Key && !event.repeat) inputs_.push_back(event.timestamp);
  if (events_ && event.kind == WindowEvent::Kind::Key && event.key && !event.repeat)
    keys_taken_.push_back({*event.key, event.pressed});

  input(event);
}

void Shell::draw_frame() {
  if (!window_) return;
  if (!follow_game() || exit_) return;  // a loop that is ending draws nothing more
  const Clock::time_point start = Clock::now();
  window_->begin_frame();
  game::render(game_, window_->canvas(), game_.view, scaler_.scale(game_.settings.render_scale));
  if (graph_visible_)
    draw_frame_graph(window_->canvas(), stats_, window_->width(), window_->height(), hud::font());
  window_->present();
  frame_.draw_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  // The frame that shows the last step's input is on its way to the screen now.
  const Uint32 shown = SDL_GetTicks();
  for (Uint32 at : stepped_inputs_) stats_.add_input_to_present(static_cast<double>(shown - at));
  stepped_inputs_.clear();
}

bool Shell::follow_game() {
  if (game_.quit) {
    exit_ = true;
    return false;
  }
  sync_fullscreen();
  return true;
}

void Shell::input(const WindowEvent& event) {
  if (!follow_game()) return;
  switch (event.kind) {
    case WindowEvent::Kind::Resized:
      follow_window_size();
      break;
    case WindowEvent::Kind::CloseRequested:
      window_.reset();
      exit_ = true;
      break;
    case WindowEvent::Kind::FocusLost:
      // Keys let go while another window has focus never send a release here; a run pauses.
      game_.focus_lost();
      break;
    case WindowEvent::Kind::Key:
      if (!event.key) break;  // no physical code: nothing to press or release
      if (*event.key == input::KeyCode::F11 && event.pressed && !event.repeat)
        game_.settings.fullscreen = !game_.settings.fullscreen;
      if (*event.key == input::KeyCode::F3 && event.pressed && !event.repeat)
        graph_visible_ = !graph_visible_;
      // The press's own time, not the poll's (CALIBRATE times taps by it).
      game_.next_key_time =
          std::chrono::steady_clock::now() - std::chrono::milliseconds(SDL_GetTicks() - event.timestamp);
      game_.handle_key(*event.key, event.pressed, event.repeat);
      break;
    case WindowEvent::Kind::Text:
      game_.type_text(event.text);
      break;
    default:
      break;
  }
}

void Shell::sync_fullscreen() {
  const bool wanted = game_.settings.fullscreen;
  if (wanted == window_->fullscreen()) {
    refused_fullscreen_.reset();
    return;
  }
  if (refused_fullscreen_ == wanted) return;
  if (window_->set_fullscreen(wanted)) {
    refused_fullscreen_.reset();
    follow_window_size();  // a window system that does not resize the window sends no event
  } else {
    std::fprintf(stderr, "Cannot switch %s fullscreen: %s\n", wanted ? "to" : "out of", SDL_GetError());
    refused_fullscreen_ = wanted;
  }
}

// The drawing follows the size the window really has. A resize event carries the size SDL asked for,
// which a window system may not grant (fullscreen on X without a window manager leaves the window as it
// was, and SDL reports the display's size both ways).
void Shell::follow_window_size() {
  const auto [width, height] = window_->drawable_size();
  game_.view = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
  window_->resize(width, height);
}

void Shell::wait_for_frame() {
  if (!window_) return;
  if (const auto wake = pacer_.wake_at(Clock::now())) std::this_thread::sleep_until(*wake);
  end_frame();
}

void Shell::step() {
  if (!window_) return;
  if (events_) events_->watch(game_);
  const Clock::time_point update_start = Clock::now();
  const auto wait_before = game_.audio.render_wait();
  game_.update(step_seconds(interval_));
  const Clock::time_point update_end = Clock::now();
  stepped_inputs_.insert(stepped_inputs_.end(), inputs_.begin(), inputs_.end());
  inputs_.clear();
  ++steps_;
  if (events_) {
    const double seconds = static_cast<double>(steps_) * step_seconds(interval_);
    events_->report(seconds, game_);
    for (const auto& [key, pressed] : keys_taken_) {
      const std::string_view name = input::key_name(key);
      std::fprintf(events_out_, "%.2f key %.*s %s\n", seconds, static_cast<int>(name.size()), name.data(),
                   pressed ? "down" : "up");
    }
    if (!keys_taken_.empty()) std::fflush(events_out_);
    keys_taken_.clear();
  }
  if (on_step_) on_step_();
  using Ms = std::chrono::duration<double, std::milli>;
  frame_.update_ms = Ms(update_end - update_start).count();
  frame_.wait_ms = Ms(game_.audio.render_wait() - wait_before).count();
  frame_due_ = true;
  stepped_ = true;
}

void Shell::present_frame() {
  if (!frame_due_ || !window_) return;
  frame_due_ = false;
  draw_frame();
  if (pacer_.presented(Clock::now()) && window_) window_->set_vsync(false);  // the timer paces from now on
  if (window_) canvas_memory_ = window_->canvas().memory();
}

// A frame is timed from the loop's wake to the next: its input, step, draw and present, and the wait for the
// next frame that paces it, so a frame that holds its 60 Hz slot measures 16.7 ms whatever its draw takes.
void Shell::end_frame() {
  const Clock::time_point wake = Clock::now();
  if (stepped_ && last_wake_ != Clock::time_point{}) {
    frame_.total_ms = std::chrono::duration<double, std::milli>(wake - last_wake_).count();
    stats_.add(frame_, moments_.step(game_));
    // Late: past the slot by more than the timer's jitter (as the statistics count it).
    const bool late = frame_.total_ms > 1000.0 * step_seconds(interval_) + 0.5;
    scaler_.frame_drawn(game_.settings.render_scale, frame_.draw_ms, pacer_.mode() == Pacer::Mode::Vsync,
                        late);
  }
  stepped_ = false;
  frame_ = FrameSample{};
  last_wake_ = wake;
}

namespace {

// SDL falls back to drivers that show nothing ("offscreen", "dummy") when there is no display. A game that
// runs where nobody can see it helps no one: unless those drivers were asked for by name (SDL_VIDEODRIVER),
// having no display means there is no event loop.
bool invisible_fallback() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return (name == "offscreen" || name == "dummy") && (requested == nullptr || *requested == '\0');
}

}  // namespace

int run_main(const Options& options) {
  // Before the game starts its background threads, whose arenas it limits.
  util::keep_freed_memory();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Failed to create event loop: %s\n", SDL_GetError());
    return 1;
  }
  if (invisible_fallback()) {
    std::fprintf(
        stderr,
        "Failed to create event loop: no display to show a window on (SDL found only its '%s' driver)\n",
        SDL_GetCurrentVideoDriver());
    SDL_Quit();
    return 1;
  }
  bool started = true;
  {
    game::GameServices services;
    if (options.autoplay) services.scores = scores::Table();  // a bot's runs never reach the player's table
    if (options.album) {
      services.audio.emplace(audio::album_or_built_in(*options.album), *options.album);
      if (options.watch) {
        if (auto watched = services.audio->watch_album(*options.album); !watched)
          std::fprintf(stderr, "Album '%s' is not watched: %s\n", options.album->c_str(),
                       watched.error().c_str());
      }
    }
    game::Game game(std::move(services));
    SettingsKeeper keeper(settings::path());
    keeper.apply_to(game, options.fullscreen);
    Shell shell(game);
    if (options.events) shell.print_events(stdout);
    std::optional<game::autopilot::Autopilot> pilot;
    if (options.autoplay) pilot.emplace(*options.autoplay);
    shell.on_step([&] {
      keeper.after_step(game);
      if (pilot) pilot->steer(game);
    });
    shell.run();
    started = !shell.start_failed();
    keeper.save(game);
    if (options.frame_stats && started) {
      std::fputs(shell.frame_stats().report("frame").c_str(), stderr);
      std::fprintf(stderr, "frames paced by %s; playfield drawn at %.0f %% of the window's pixels per side\n",
                   shell.pacing() == Pacer::Mode::Vsync ? "vertical sync" : "the timer",
                   100.0 * shell.pixel_scale());
      const auto& canvas = shell.canvas_memory();
      std::fputs(memory_report(process_memory(), game.audio.memory(), canvas ? &*canvas : nullptr).c_str(),
                 stderr);
    }
  }
  SDL_Quit();
  return started ? 0 : 1;
}

}  // namespace app
