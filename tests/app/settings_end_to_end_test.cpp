// Settings survive a restart of the real program under X: a volume and fullscreen changed in the settings
// screen are in the settings file once the screen is left; a run started with --windowed that changes
// nothing leaves the file alone; and a third run starts from the saved values. (Without a window manager the
// X server never resizes a fullscreen window, so fullscreen is seen through the file.)
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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
using testing::Key;
namespace fs = std::filesystem;
using lumarel::testing::read_file;

template <class F>
bool wait_for(F&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
  return done();
}

// One run of the program with the test's own config and data directories, printing its events (--events)
// to `home`/events.
class Program {
 public:
  // `err`: where its standard error goes (none: the test's).
  Program(const fs::path& home, std::vector<std::string> args, const fs::path& err = {})
      : events(home / "events") {
    const std::vector<std::string> env = lumarel::testing::program_environment(
        {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_CONFIG_HOME=" + (home / "config").string()});
    args.push_back("--events");
    pid_ = lumarel::testing::spawn_program(LUMAREL_EXECUTABLE, std::move(args), env, events, err);
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool running() {
    if (pid_ <= 0 || exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  // Asks the program to end as a desktop session does (SIGTERM) and returns its exit code (-1: it did not
  // exit by itself within 60 s: leaving joins the music renders still running in the background, which on
  // a loaded machine or under a sanitizer take a while).
  int terminate() {
    if (running()) kill(pid_, SIGTERM);
    wait_for([&] { return !running(); }, 60s);
    return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  const fs::path events;

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

class SettingsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << "needs an X server with the XTEST extension";
    home = lumarel::testing::make_temp_dir("lumarel-settings-e2e");
    ASSERT_FALSE(home.empty());
  }
  void TearDown() override { fs::remove_all(home); }

  // Waits for the program's window and for the title to be drawn twice after the window took the focus.
  testing::XWindow title_window(Program& program) {
    program_ = &program;
    std::optional<testing::XWindow> found;
    EXPECT_TRUE(
        wait_for([&] { return program.running() && (found = x.find_window("Lumarel")).has_value(); }, 30s))
        << "no window titled Lumarel appeared";
    if (!found) return 0;
    window = *found;
    // The focus goes to a window that is already drawing (a window still being mapped refuses it); two more
    // pictures then show that the program has taken the focus event.
    if (!new_pictures(2)) return 0;
    x.focus(*found);
    if (!new_pictures(2)) return 0;
    return *found;
  }

  // Waits for `count` new pictures of the window.
  bool new_pictures(int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint64_t before = x.picture(window);
      if (!wait_for([&] { return x.picture(window) != before; }, 30s)) {
        ADD_FAILURE() << "the window stopped drawing";
        return false;
      }
    }
    return true;
  }

  // Taps a key and waits until the game has taken it (the program says so after the step that used it),
  // so that two taps never fall into one slow frame, where two presses of a key count as one. A tap dropped
  // by the key guard, just after the focus came, is tapped again.
  void tap(Key key) { EXPECT_TRUE(testing::tap_taken(x, key, program_->events)) << "a tap was not taken"; }

  // From the title: SETTINGS, MUSIC up a step, FULLSCREEN switched, and back to the title (which saves).
  void change_settings() {
    tap(Key::Down);
    tap(Key::Down);
    tap(Key::Return);  // SETTINGS
    tap(Key::Return);  // MUSIC +0.1
    tap(Key::Down);
    tap(Key::Down);
    tap(Key::Down);
    tap(Key::Return);  // FULLSCREEN
    tap(Key::Escape);  // back to the title
  }

  bool file_has(const std::string& a, const std::string& b) {
    return wait_for([&] { return has(read_file(settings_file()), a) && has(read_file(settings_file()), b); },
                    30s);
  }

  static bool has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
  }

  fs::path settings_file() const { return home / "config" / "lumarel" / "settings"; }

  testing::XKeyboard x;
  testing::XWindow window = 0;  // the running program's
  Program* program_ = nullptr;  // the one whose window it is
  fs::path home;
};

TEST_F(SettingsEndToEndTest, SettingsSurviveARestart) {
  {
    Program first(home, {});
    ASSERT_NE(title_window(first), 0u);
    change_settings();
    EXPECT_TRUE(file_has("music_volume = 0.35\n", "fullscreen = on\n"))
        << "leaving the settings screen did not save; the file holds:\n"
        << read_file(settings_file());
    EXPECT_EQ(first.terminate(), 0);
  }
  const std::string saved = read_file(settings_file());

  {
    Program windowed(home, {"--windowed"});  // for this start only; nothing changed in it
    ASSERT_NE(title_window(windowed), 0u);
    EXPECT_EQ(windowed.terminate(), 0);
  }
  EXPECT_EQ(read_file(settings_file()), saved)
      << "a run that changed nothing rewrote the file, or --windowed changed the saved setting";

  {
    // The saved values are the third run's starting point: one step up from 0.35, fullscreen from on to off.
    Program third(home, {});
    ASSERT_NE(title_window(third), 0u);
    change_settings();
    EXPECT_TRUE(file_has("music_volume = 0.45\n", "fullscreen = off\n")) << read_file(settings_file());
    EXPECT_EQ(third.terminate(), 0);
  }
}

TEST_F(SettingsEndToEndTest, AFifoInPlaceOfTheSettingsFileDoesNotHoldUpTheStart) {
  // No writer ever comes to the FIFO: reading it whole used to keep the window from ever appearing.
  fs::create_directories(settings_file().parent_path());
  ASSERT_EQ(mkfifo(settings_file().c_str(), 0600), 0);
  const fs::path err = home / "err.txt";
  {
    Program program(home, {}, err);
    ASSERT_NE(title_window(program), 0u);
    EXPECT_EQ(program.terminate(), 0);
  }
  EXPECT_NE(read_file(err).find("Cannot read the settings file '" + settings_file().string() +
                                "': not a regular file; using the defaults"),
            std::string::npos)
      << read_file(err);
  EXPECT_EQ(fs::symlink_status(settings_file()).type(), fs::file_type::fifo) << "a run that changed nothing";
}

}  // namespace
}  // namespace app
