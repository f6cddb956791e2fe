// The real program under X, driven by real key events: title, a run, the pause menu, settings, back to the
// title, QUIT. It must leave with exit code 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_events.h"
#include "x_keyboard.h"

#include "../support/files.h"
#include "../support/program.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing::count_lines;
using testing::Key;
using testing::lines_of;

// The text of a file, empty when it does not exist.
std::string text_of(const std::filesystem::path& file) {
  std::string all;
  for (const std::string& line : lines_of(file)) all += line + "\n";
  return all;
}

// Every start prints the program's events (--events) to a file, so that a test waits for what it needs: the
// key it tapped taken, the run paused, in its verse, over.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "needs an X server with the XTEST extension";
    data_home = lumarel::testing::make_temp_dir("lumarel-e2e");
    ASSERT_FALSE(data_home.empty());
  }
  void TearDown() override {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    std::filesystem::remove_all(data_home);
  }

  // Starts the program with `args` and --events, its events going to `events`; with `err`, its standard
  // error goes to that file.
  void start(std::vector<std::string> args = {}, const std::filesystem::path& err = {}) {
    events = data_home / "events";
    args.push_back("--events");
    const std::vector<std::string> env = lumarel::testing::program_environment(
        {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + data_home.string(),
         "XDG_CONFIG_HOME=" + data_home.string()});  // the saved settings stay the test's own
    pid = lumarel::testing::spawn_program(LUMAREL_EXECUTABLE, std::move(args), env, events, err);
    ASSERT_GT(pid, 0);
  }

  // Waits for the window, gives it the focus and waits until the title screen moves.
  void open_window() {
    std::optional<testing::XWindow> found;
    ASSERT_TRUE(wait_for([&] { return running() && (found = x.find_window("Lumarel")).has_value(); }, 30s))
        << "no window titled Lumarel appeared";
    window = *found;
    x.focus(window);
    // The title keeps moving, so two new pictures after the focus change prove that the program has taken
    // the focus event. A key tapped within its 50 ms key guard is dropped, never seen by the game, and
    // tapped again (tap_taken).
    // The first frame waits for the canvas's shaders, which a software renderer compiles slowly.
    ASSERT_TRUE(pictures_change(2, 30s)) << "the title screen is not drawn";
  }

  // Taps a key and waits until the game has taken it (see program_events.h).
  bool tap_taken(Key key) { return testing::tap_taken(x, key, events); }

  // Whether the program is still running; records its exit status when it has ended.
  bool running() {
    if (exited) return false;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) exited = true;
    return !exited;
  }

  bool wait_exit(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    return exited;
  }

  template <class F>
  bool wait_for(F&& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return done();
  }

  // The window stands still for a second: a frozen screen (pause, settings), not the title or play.
  bool holds_still(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::uint64_t last = x.picture(window);
    auto still_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(100ms);
      const std::uint64_t now = x.picture(window);
      if (now != last) {
        last = now;
        still_since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - still_since >= 1s) {
        return true;
      }
    }
    return false;
  }

  // Taps a key on a frozen screen and waits until the game took it and the picture shows that it acted on
  // it.
  bool tap_and_see(Key key, std::chrono::milliseconds limit = 10s) {
    const std::uint64_t before = x.picture(window);
    if (!tap_taken(key)) return false;
    return wait_for([&] { return x.picture(window) != before; }, limit);
  }

  // Waits for `count` new pictures of the window.
  bool pictures_change(int count, std::chrono::milliseconds limit) {
    std::uint64_t last = x.picture(window);
    for (int i = 0; i < count; ++i) {
      if (!wait_for([&] { return x.picture(window) != last; }, limit)) return false;
      last = x.picture(window);
    }
    return true;
  }

  // Whether the events hold a line with `text`.
  bool has_event(std::string_view text) { return count_lines(events, text) > 0; }

  // Starts a run from the title: the step that took Enter started it. (Its music may join later, on a
  // beat, once the intro is rendered: the first section is printed then.)
  void start_the_run() { ASSERT_TRUE(tap_taken(Key::Return)) << "START RUN was not taken"; }

  // Pauses a run in play and waits until the game says it paused.
  void pause_the_run() {
    const std::size_t pauses = count_lines(events, " paused");
    ASSERT_TRUE(tap_taken(Key::Escape)) << "Escape was not taken";
    ASSERT_TRUE(wait_for([&] { return count_lines(events, " paused") > pauses; }, 10s))
        << "the run never paused";
  }

  // Starts the program, opens its window and starts a run.
  void start_a_run() {
    start();
    ASSERT_NO_FATAL_FAILURE(open_window());
    ASSERT_NO_FATAL_FAILURE(start_the_run());
  }

  // Waits for the run's game over: about 56 s of play on an idle machine, more where a software renderer
  // under load slows the game.
  void wait_for_game_over() {
    ASSERT_TRUE(wait_for([&] { return !running() || has_event(" outcome GameOver"); }, 240s))
        << "the run did not end";
    ASSERT_TRUE(running()) << "the program ended during the run";
  }

  // Ends the program as a window manager's logout would.
  void end_program() {
    kill(pid, SIGTERM);
    ASSERT_TRUE(wait_exit(30s));
  }

  testing::XKeyboard x;
  std::filesystem::path data_home;
  std::filesystem::path events;  // the program's --events
  pid_t pid = -1;
  testing::XWindow window = 0;
  int status = 0;
  bool exited = false;
};

TEST_F(EndToEndTest, PlayPauseSettingsTitleQuit) {
  start();
  ASSERT_NO_FATAL_FAILURE(open_window());
  EXPECT_EQ(x.size(window), (std::pair{960, 720}));

  ASSERT_NO_FATAL_FAILURE(start_the_run());
  ASSERT_NO_FATAL_FAILURE(pause_the_run());
  // The pause screen is frozen while the title and play keep moving.
  ASSERT_TRUE(holds_still(4s)) << "the pause screen moves";

  ASSERT_TRUE(tap_and_see(Key::Down));
  ASSERT_TRUE(tap_and_see(Key::Down));    // SETTINGS
  ASSERT_TRUE(tap_and_see(Key::Return));  // the settings screen, opened from the pause screen
  ASSERT_TRUE(tap_and_see(Key::Down));    // EFFECTS
  ASSERT_TRUE(tap_and_see(Key::Return));  // effects volume up a step
  ASSERT_TRUE(tap_and_see(Key::Escape));  // back to the pause screen, cursor on RESUME
  ASSERT_TRUE(tap_and_see(Key::Up));      // wraps to QUIT TO TITLE
  ASSERT_TRUE(tap_and_see(Key::Return));  // asks first: KEEP PLAYING is selected
  ASSERT_TRUE(holds_still(4s)) << "the confirmation keeps the run frozen";
  ASSERT_TRUE(tap_and_see(Key::Down));                                       // QUIT TO TITLE
  ASSERT_TRUE(tap_and_see(Key::Return, 30s)) << "QUIT TO TITLE, confirmed";  // restarts the game state
  // The title moves on its own: two new pictures after each tap show that the game has run a frame with it.
  ASSERT_TRUE(pictures_change(2, 30s)) << "the title is not drawn";
  ASSERT_TRUE(running()) << "the program ended before QUIT";
  ASSERT_TRUE(tap_taken(Key::Up));                            // wraps to QUIT
  ASSERT_TRUE(testing::press_taken(x, Key::Return, events));  // QUIT

  // Leaving joins the music renders still running in the background; on a loaded machine, or under a
  // sanitizer, they take a while.
  ASSERT_TRUE(wait_exit(60s)) << "the program did not end after QUIT";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The close button of the window's frame (the window manager sends WM_DELETE_WINDOW) ends the program with 0.
TEST_F(EndToEndTest, TheCloseButtonEndsTheProgram) {
  start();
  ASSERT_NO_FATAL_FAILURE(open_window());
  x.close(window);
  ASSERT_TRUE(wait_exit(60s)) << "the program did not end when its window was closed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// "12.35 section VERSE" -> (12.35, "VERSE"); other lines -> nothing.
std::optional<std::pair<double, std::string>> section_of(const std::string& line) {
  const auto space = line.find(' ');
  if (space == std::string::npos || line.compare(space, 9, " section ") != 0) return std::nullopt;
  return std::pair{std::stod(line.substr(0, space)), line.substr(space + 9)};
}

// Keys pressed on the title reach the screen within a frame or two of the event, and --frame-stats says how
// long that took: "input to present over N inputs: median X ms, p95 Y ms, max Z ms".
TEST_F(EndToEndTest, FrameStatsPrintTheInputToPresentTime) {
  const std::filesystem::path err = data_home / "stderr.txt";
  start({"--frame-stats"}, err);
  ASSERT_NO_FATAL_FAILURE(open_window());
  constexpr int kTaps = 6;  // presses and releases: twice as many inputs
  for (int i = 0; i < kTaps; ++i) ASSERT_TRUE(tap_taken(i % 2 == 0 ? Key::Down : Key::Up));
  x.close(window);
  ASSERT_TRUE(wait_exit(60s)) << "the program did not end when its window was closed";

  std::optional<std::string> found;
  for (const std::string& line : lines_of(err))
    if (line.starts_with("input to present over ")) found = line;
  ASSERT_TRUE(found) << "no input-to-present line on standard error";
  int inputs = 0;
  double median = -1, p95 = -1, max = -1;
  ASSERT_EQ(
      std::sscanf(found->c_str(), "input to present over %d inputs: median %lf ms, p95 %lf ms, max %lf ms",
                  &inputs, &median, &p95, &max),
      4)
      << *found;
  // Every tap was taken (a lost one tapped again, the lost one not counted).
  EXPECT_GE(inputs, kTaps) << *found;
  EXPECT_LE(inputs, 2 * kTaps) << *found;
  EXPECT_GE(median, 0);
  EXPECT_LE(median, p95);
  EXPECT_LE(p95, max);
  // Shown by the frame after the event, not seconds later (a generous bound: other tests load the machine).
  EXPECT_LT(median, 250) << *found;
  std::fprintf(stderr, "%s\n", found->c_str());
}

// RENDER SCALE as saved: the playfield is drawn at half the pixels per side, and --frame-stats says so with
// the memory the game held.
TEST_F(EndToEndTest, ARenderScaleFromTheSettingsIsUsedAndReported) {
  std::filesystem::create_directories(data_home / "lumarel");
  std::ofstream(data_home / "lumarel" / "settings") << "render_scale = 50\n";
  const std::filesystem::path err = data_home / "stderr.txt";
  start({"--frame-stats"}, err);
  ASSERT_NO_FATAL_FAILURE(open_window());
  x.close(window);
  ASSERT_TRUE(wait_exit(60s)) << "the program did not end when its window was closed";
  bool scaled = false, memory = false;
  for (const std::string& line : lines_of(err)) {
    scaled =
        scaled || line.find("playfield drawn at 50 % of the window's pixels per side") != std::string::npos;
    memory = memory || line.starts_with("memory: song buffers: ");
  }
  EXPECT_TRUE(scaled);
  EXPECT_TRUE(memory);
}

// A run as a player plays it, on a real-time audio output: the music must leave the intro and carry the run
// from section to section. The player moves and never fires, so the verse gives way to another section.
TEST_F(EndToEndTest, TheMusicCarriesARunFromSectionToSection) {
  start();
  ASSERT_NO_FATAL_FAILURE(open_window());
  ASSERT_TRUE(tap_taken(Key::Return));  // START RUN
  const auto started = std::chrono::steady_clock::now();
  std::optional<double> verse_at;
  std::vector<std::string> sections;
  auto read_sections = [&] {
    sections.clear();
    for (const std::string& line : lines_of(events))
      if (auto s = section_of(line)) {
        sections.push_back(s->second);
        if (s->second == "VERSE" && !verse_at) verse_at = s->first;
      }
  };
  bool left = true;
  // About 40 s of play on an idle machine; a software renderer under load draws fewer frames (and the game,
  // music included, slows with them), so the run may take longer to reach its second section.
  while (std::chrono::steady_clock::now() - started < 100s && running()) {
    x.tap(left ? Key::Left : Key::Right, 700);  // sway across the playfield, dodging as it goes
    left = !left;
    read_sections();
    const auto after_verse = std::find(sections.begin(), sections.end(), "VERSE");
    if (after_verse != sections.end() && std::next(after_verse) != sections.end()) break;
  }
  ASSERT_TRUE(running()) << "the program ended during the run";
  read_sections();
  std::string seen;
  for (const std::string& s : sections) seen += s + "; ";
  const double run_start = sections.empty() ? 0 : [&] {
    for (const std::string& line : lines_of(events))
      if (auto s = section_of(line)) return s->first;
    return 0.0;
  }();
  ASSERT_TRUE(verse_at.has_value()) << "the music never left the intro; sections: " << seen;
  EXPECT_LT(*verse_at - run_start, 10.0) << "VERSE came late; sections: " << seen;
  const auto verse = std::find(sections.begin(), sections.end(), "VERSE");
  EXPECT_NE(std::next(verse), sections.end()) << "no section after the verse; sections: " << seen;
}

// The demo: a bot flies the ship in the real game, through the same keys a player presses. The firing bot
// kills its way into the RUSH and dies; its run never reaches the player's high scores, even when a name
// is entered for it.
TEST_F(EndToEndTest, AutoplayFliesARunThatStaysOutOfTheHighScores) {
  start({"--autoplay", "fire"});
  ASSERT_NO_FATAL_FAILURE(open_window());
  // About 50 s of play on an idle machine; more where a software renderer under load slows the game.
  ASSERT_NO_FATAL_FAILURE(wait_for_game_over());
  EXPECT_TRUE(has_event(" section RUSH")) << "the firing bot never turned the song into the RUSH";
  EXPECT_TRUE(has_event(" stinger kill ")) << "no kill stinger was printed";
  // Enter at the end screen, where a player's run would save the name typed, taken by the game.
  ASSERT_TRUE(tap_taken(Key::Return));
  kill(pid, SIGTERM);
  ASSERT_TRUE(wait_exit(30s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(std::filesystem::exists(data_home / "lumarel" / "scores")) << "the bot's run was saved";
}

// CONTROLS with real keys: FIRE rebound to Z, FOCUS then takes Z and FIRE gets FOCUS's keys (the conflict
// shown and resolved), Escape cancels a rebinding; the choice is saved with the settings, and RESTORE
// DEFAULTS takes it back.
TEST_F(EndToEndTest, ControlsAreReboundWithRealKeysAndSaved) {
  ASSERT_NO_FATAL_FAILURE(start_a_run());
  ASSERT_NO_FATAL_FAILURE(pause_the_run());
  ASSERT_TRUE(tap_and_see(Key::Down));
  ASSERT_TRUE(tap_and_see(Key::Down));                              // SETTINGS
  ASSERT_TRUE(tap_and_see(Key::Return));                            // the settings screen
  ASSERT_TRUE(tap_and_see(Key::Up));                                // wraps to BACK
  ASSERT_TRUE(tap_and_see(Key::Up));                                // CONTROLS
  ASSERT_TRUE(tap_and_see(Key::Return));                            // the CONTROLS screen, MOVE UP selected
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(tap_and_see(Key::Down));  // FIRE
  ASSERT_TRUE(tap_and_see(Key::Return));                            // waits for a key
  ASSERT_TRUE(tap_and_see(Key::Z));                                 // FIRE is Z
  ASSERT_TRUE(tap_and_see(Key::Down));                              // FOCUS
  ASSERT_TRUE(tap_and_see(Key::Return));
  ASSERT_TRUE(tap_and_see(Key::Z));     // Z was FIRE's: swapped
  ASSERT_TRUE(tap_and_see(Key::Down));  // PAUSE
  ASSERT_TRUE(tap_and_see(Key::Return));
  ASSERT_TRUE(tap_and_see(Key::Escape));  // cancelled: PAUSE keeps Escape
  ASSERT_TRUE(tap_and_see(Key::Escape));  // back to the settings
  ASSERT_TRUE(tap_and_see(Key::Escape));  // back to the pause screen: the settings are saved
  const std::filesystem::path file = data_home / "lumarel" / "settings";
  ASSERT_TRUE(wait_for([&] { return text_of(file).find("keys.focus") != std::string::npos; }, 10s))
      << text_of(file);
  EXPECT_NE(text_of(file).find("keys.fire = ShiftLeft, ShiftRight, KeyK\n"), std::string::npos)
      << text_of(file);
  EXPECT_NE(text_of(file).find("keys.focus = KeyZ\n"), std::string::npos) << text_of(file);
  EXPECT_EQ(text_of(file).find("keys.pause"), std::string::npos) << "a cancelled rebinding changes nothing";

  ASSERT_TRUE(tap_and_see(Key::Down));
  ASSERT_TRUE(tap_and_see(Key::Down));  // SETTINGS
  ASSERT_TRUE(tap_and_see(Key::Return));
  ASSERT_TRUE(tap_and_see(Key::Up));
  ASSERT_TRUE(tap_and_see(Key::Up));  // CONTROLS
  ASSERT_TRUE(tap_and_see(Key::Return));
  ASSERT_TRUE(tap_and_see(Key::Up));  // wraps to BACK
  ASSERT_TRUE(tap_and_see(Key::Up));  // RESTORE DEFAULTS
  ASSERT_TRUE(tap_and_see(Key::Return));
  ASSERT_TRUE(tap_and_see(Key::Escape));
  ASSERT_TRUE(tap_and_see(Key::Escape));
  ASSERT_TRUE(wait_for([&] { return text_of(file).find("keys.") == std::string::npos; }, 10s))
      << text_of(file);
  ASSERT_NO_FATAL_FAILURE(end_program());
}

// RESUME gives a grace, and QUIT TO TITLE asks before the run is lost (KEEP PLAYING is the first answer).
TEST_F(EndToEndTest, ResumeGivesAGraceAndQuittingAsksFirst) {
  ASSERT_NO_FATAL_FAILURE(start_a_run());
  // Into the verse, some 4 s of play: the start's protection (1.5 s) has run out, so the grace is RESUME's.
  ASSERT_TRUE(wait_for([&] { return has_event(" section VERSE"); }, 60s)) << text_of(events);
  ASSERT_NO_FATAL_FAILURE(pause_the_run());
  ASSERT_TRUE(tap_and_see(Key::Up));      // QUIT TO TITLE
  ASSERT_TRUE(tap_and_see(Key::Return));  // asks
  ASSERT_TRUE(tap_and_see(Key::Return));  // KEEP PLAYING: back to the pause screen
  ASSERT_TRUE(tap_and_see(Key::Escape));  // RESUME
  auto resumed = [&] {
    for (const std::string& line : lines_of(events))
      if (line.find(" resumed protected=") != std::string::npos) return line;
    return std::string();
  };
  ASSERT_TRUE(wait_for([&] { return !resumed().empty(); }, 10s)) << text_of(events);
  const std::string line = resumed();
  EXPECT_GE(std::stod(line.substr(line.find('=') + 1)), 1.0) << line;
  EXPECT_EQ(text_of(events).find(" outcome "), std::string::npos) << "the run was not lost";
  ASSERT_NO_FATAL_FAILURE(end_program());
}

// Holding Space through a whole run: the fire button was never released, so the game never says it was
// held, and the run's style in the high scores is not the pacifist's.
TEST_F(EndToEndTest, WholeRunHoldingSpaceIsNeverToldItHeldItsFire) {
  ASSERT_NO_FATAL_FAILURE(start_a_run());
  ASSERT_TRUE(testing::hold_taken(x, Key::Space, events)) << "the press of Space was not taken";
  ASSERT_NO_FATAL_FAILURE(wait_for_game_over());
  x.key(Key::Space, false);
  ASSERT_TRUE(wait_for([&] { return has_event(" key Space up"); }, 20s))
      << "the release of Space was not taken";
  EXPECT_EQ(text_of(events).find("HELD YOUR FIRE"), std::string::npos) << text_of(events);
  ASSERT_TRUE(tap_taken(Key::A));       // the name typed...
  ASSERT_TRUE(tap_taken(Key::Return));  // ...and entered: the row is saved with it
  const std::filesystem::path scores = data_home / "lumarel" / "scores";
  ASSERT_TRUE(wait_for([&] { return !text_of(scores).empty(); }, 10s)) << "no row saved";
  EXPECT_EQ(text_of(scores).find("PACIFIST"), std::string::npos) << text_of(scores);
  EXPECT_NE(text_of(scores).find("\tA\t"), std::string::npos) << text_of(scores);
  ASSERT_NO_FATAL_FAILURE(end_program());
}

// A run that never fires is told it held its fire; at its end Escape declines the name entry: nothing is
// saved, and a second Escape goes to the title.
TEST_F(EndToEndTest, WholeRunWithoutFiringHeldItsFireAndEscapeDeclinesTheName) {
  ASSERT_NO_FATAL_FAILURE(start_a_run());
  ASSERT_NO_FATAL_FAILURE(wait_for_game_over());
  EXPECT_NE(text_of(events).find(" route BRIDGE BECAUSE YOU HELD YOUR FIRE"), std::string::npos)
      << text_of(events);
  ASSERT_TRUE(tap_taken(Key::A));       // a name begun...
  ASSERT_TRUE(tap_taken(Key::Escape));  // ...and declined
  ASSERT_TRUE(tap_taken(Key::Return));  // nothing to save any more: Enter does nothing at the end screen
  EXPECT_FALSE(std::filesystem::exists(data_home / "lumarel" / "scores")) << "the declined name was saved";
  ASSERT_TRUE(tap_taken(Key::Escape));  // to the title
  ASSERT_TRUE(pictures_change(2, 30s));
  ASSERT_NO_FATAL_FAILURE(end_program());
  EXPECT_FALSE(std::filesystem::exists(data_home / "lumarel" / "scores"));
}

}  // namespace
}  // namespace app
