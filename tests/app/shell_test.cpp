// The shell with the real game in a real window under X: window set-up and the routing of window events.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>

#include "app/shell.h"
#include "input/action.h"
#include "music/system/sound_system.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace app {
namespace {

using namespace std::chrono_literals;

game::GameServices quiet_services() {
  game::GameServices services;
  services.scores = scores::Table();  // never saved
  services.controls.emplace(input::Controls::kDefaultDeadzone, nullptr);
  // The shell's routing needs no music: a silent output and no songs keep the game quick to build.
  services.audio.emplace(music::system::SoundSystem::silent(), audio::TrackSources{});
  return services;
}

class ShellTest : public ::testing::Test {
 protected:
  // SDL's video stays up for the whole process: quitting it unloads the GL driver, which leaves Xlib's
  // hooks for other display connections dangling.
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void SetUp() override {
    game.emplace(quiet_services());
    shell.emplace(*game);
    shell->set_clock([this] { return now; });
    shell->open_window();
    ASSERT_NE(shell->window(), nullptr);
  }
  void TearDown() override {
    shell.reset();
    game.reset();
  }

  WindowEvent event(WindowEvent::Kind kind) const {
    WindowEvent e;
    e.kind = kind;
    e.window_id = shell->window() ? shell->window()->id() : 0;
    return e;
  }
  WindowEvent key(input::KeyCode code, bool pressed, bool repeat = false) const {
    WindowEvent e = event(WindowEvent::Kind::Key);
    e.key = code;
    e.pressed = pressed;
    e.repeat = repeat;
    return e;
  }
  void redraw() { shell->draw_frame(); }

  // Routes SDL's pending events for a while, as the loop does, then draws a frame.
  void pump() {
    const auto until = Clock::now() + 200ms;
    SDL_Event e;
    while (Clock::now() < until) {
      while (SDL_PollEvent(&e)) shell->dispatch(e);
      SDL_Delay(5);
    }
    redraw();
  }

  // The window's size as the X server has it.
  std::pair<int, int> x_window_size() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(shell->window()->sdl_window(), &info) || info.subsystem != SDL_SYSWM_X11)
      return {0, 0};
    XWindowAttributes a;
    XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a);
    return {a.width, a.height};
  }

  Clock::time_point now = Clock::now();
  std::optional<game::Game> game;
  std::optional<Shell> shell;
};

TEST_F(ShellTest, WindowIsTheGamesWithAGl33CoreContext) {
  SDL_Window* w = shell->window()->sdl_window();
  EXPECT_STREQ(SDL_GetWindowTitle(w), "Lumarel");
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 720);
  EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
  EXPECT_GE(epoxy_gl_version(), 33);
  int stencil = 0;
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
  EXPECT_GE(stencil, 8);
  EXPECT_EQ(game->view, (game::Vec2{960, 720}));
  EXPECT_TRUE(SDL_IsTextInputActive()) << "typed names arrive as text events";
  // The canvas origin sits at the window centre.
  EXPECT_EQ(shell->window()->canvas().transform(), (canvas::Transform{1, 1, 480, 360}));
}

TEST_F(ShellTest, ResizeStoresTheSizeAndZeroCountsAsOne) {
  SDL_SetWindowSize(shell->window()->sdl_window(), 1280, 600);
  pump();
  EXPECT_EQ(x_window_size(), (std::pair{1280, 600}));
  EXPECT_EQ(game->view, (game::Vec2{1280, 600}));
  EXPECT_EQ(shell->window()->canvas().transform(), (canvas::Transform{1, 1, 640, 300}));

  // A window cannot be made 0 x 0 on X; the window's own clamp is what a minimised window meets.
  shell->window()->resize(0, 0);
  EXPECT_EQ(shell->window()->width(), 1);
  EXPECT_EQ(shell->window()->height(), 1);
  EXPECT_EQ(shell->window()->canvas().transform(), (canvas::Transform{1, 1, 0.5f, 0.5f}));
  redraw();  // a 1 x 1 frame draws without dividing by zero
  EXPECT_FALSE(shell->exit_requested());
}

// Without a window manager (as under Xvfb here) X never grants a fullscreen request: the window keeps its
// size while SDL reports the display's, in its resize events and in its own size, both ways. The drawing
// must keep to the window's real size, in fullscreen and back out of it. With a window manager the
// real size is the display's, and the drawing follows it the same way.
TEST_F(ShellTest, DrawingFollowsTheWindowsRealSizeInAndOutOfFullscreen) {
  auto follows_the_window = [&](const char* when) {
    const auto [w, h] = x_window_size();
    EXPECT_EQ(game->view, (game::Vec2{float(w), float(h)})) << when;
    EXPECT_EQ(shell->window()->canvas().transform(), (canvas::Transform{1, 1, w / 2.0f, h / 2.0f})) << when;
  };
  game->settings.fullscreen = true;  // as the FULLSCREEN item does
  redraw();
  ASSERT_TRUE(shell->window()->fullscreen());
  follows_the_window("right after the switch");
  pump();  // SDL's resize events, with the size it asked for
  follows_the_window("in fullscreen");

  game->settings.fullscreen = false;
  redraw();
  ASSERT_FALSE(shell->window()->fullscreen());
  pump();
  follows_the_window("back in a window");
  EXPECT_EQ(game->view, (game::Vec2{960, 720}));
}

TEST_F(ShellTest, KeysWithin50msOfFocusAreDropped) {
  shell->route(event(WindowEvent::Kind::FocusGained));
  now += 30ms;
  shell->route(key(input::KeyCode::Space, true));
  EXPECT_FALSE(game->controls.key_held(input::KeyCode::Space)) << "the key that switched to the window";
  shell->route(key(input::KeyCode::Space, false));
  now += 30ms;  // 60 ms after focus
  shell->route(key(input::KeyCode::Space, true));
  EXPECT_TRUE(game->controls.key_held(input::KeyCode::Space));
  EXPECT_TRUE(game->held(input::Action::Fire));
}

TEST_F(ShellTest, HoldingF11TogglesFullscreenOnce) {
  shell->route(key(input::KeyCode::F11, true));
  for (int i = 0; i < 5; ++i) shell->route(key(input::KeyCode::F11, true, /*repeat=*/true));
  EXPECT_TRUE(game->settings.fullscreen);
  shell->route(key(input::KeyCode::F11, false));  // the next window event applies the flag
  EXPECT_TRUE(shell->window()->fullscreen());

  shell->route(key(input::KeyCode::F11, true));
  EXPECT_FALSE(game->settings.fullscreen);
  redraw();
  EXPECT_FALSE(shell->window()->fullscreen());
}

TEST_F(ShellTest, FullscreenFromTheMenuIsAppliedAtTheNextEvent) {
  game->settings.fullscreen = true;  // as the FULLSCREEN item does
  redraw();
  EXPECT_TRUE(shell->window()->fullscreen());
}

TEST_F(ShellTest, FocusLossReleasesHeldKeys) {
  shell->route(key(input::KeyCode::KeyJ, true));
  shell->route(key(input::KeyCode::KeyW, true));
  ASSERT_TRUE(game->held(input::Action::Fire));
  shell->route(event(WindowEvent::Kind::FocusLost));
  EXPECT_FALSE(game->held(input::Action::Fire));
  EXPECT_FALSE(game->controls.key_held(input::KeyCode::KeyW));
}

TEST_F(ShellTest, QuitFlagEndsTheLoopAtTheNextWindowEvent) {
  shell->step();
  game->quit = true;  // as the QUIT item does inside the step
  EXPECT_FALSE(shell->exit_requested());
  shell->present_frame();
  EXPECT_TRUE(shell->exit_requested());
}

TEST_F(ShellTest, ClosingTheWindowEndsTheLoop) {
  shell->route(event(WindowEvent::Kind::CloseRequested));
  EXPECT_EQ(shell->window(), nullptr);
  EXPECT_TRUE(shell->exit_requested());
  shell->step();  // no window: no step
  shell->present_frame();
}

TEST_F(ShellTest, EventsOfOtherWindowsAndKeysWithoutCodesAreIgnored) {
  WindowEvent stray = key(input::KeyCode::Space, true);
  stray.window_id += 1000;
  shell->route(stray);
  EXPECT_FALSE(game->controls.key_held(input::KeyCode::Space));
  WindowEvent unknown = key(input::KeyCode::Space, false);
  unknown.key.reset();
  shell->route(unknown);
  EXPECT_FALSE(shell->exit_requested());
}

TEST_F(ShellTest, SdlEventsTranslate) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = 7;
  e.key.keysym.scancode = SDL_SCANCODE_F11;
  e.key.repeat = 1;
  auto w = window_event_of(e);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->kind, WindowEvent::Kind::Key);
  EXPECT_EQ(w->key, input::KeyCode::F11);
  EXPECT_TRUE(w->pressed && w->repeat);

  e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 0;
  e.window.data2 = 0;
  w = window_event_of(e);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->kind, WindowEvent::Kind::Resized);

  e = {};
  e.type = SDL_MOUSEMOTION;
  EXPECT_FALSE(window_event_of(e));
}

TEST_F(ShellTest, OneIterationWaitsStepsDrawsAndPresentsOnce) {
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) {  // the third wake ends the second frame
    shell->wait_for_frame();
    shell->step();
    shell->present_frame();
    shell->present_frame();  // only one redraw was requested
  }
  if (shell->pacing() == Pacer::Mode::Timer) {
    EXPECT_GE(Clock::now() - start, frame_interval(60)) << "the second frame waits out the first interval";
  }
  EXPECT_EQ(shell->frame_stats().summary().frames, 2u);
  EXPECT_FALSE(shell->exit_requested());
}

}  // namespace
}  // namespace app
