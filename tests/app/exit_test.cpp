// The program's exit codes and messages when it cannot show a window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/program.h"

namespace app {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string stderr_text;
};

// Runs the program with the display variables removed (unless `keep_display`) and `extra` added to its
// environment.
Outcome run_without_display(std::vector<std::string> extra, bool keep_display = false) {
  const std::filesystem::path dir = lumarel::testing::make_temp_dir("lumarel-exit");
  EXPECT_FALSE(dir.empty());
  std::vector<std::string> removed{"WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "MESA_GL_VERSION_OVERRIDE"};
  if (!keep_display) removed.push_back("DISPLAY");
  std::vector<std::string> set{"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.string(),
                               "XDG_CONFIG_HOME=" + dir.string()};  // the saved settings stay the test's own
  std::erase_if(set, [&](const std::string& entry) {
    return entry.starts_with("SDL_AUDIODRIVER=") &&
           std::any_of(extra.begin(), extra.end(), [](auto& e) { return e.starts_with("SDL_AUDIODRIVER="); });
  });
  set.insert(set.end(), extra.begin(), extra.end());
  const std::vector<std::string_view> removed_names(removed.begin(), removed.end());
  const std::filesystem::path err_file = dir / "stderr";
  Outcome outcome;
  const pid_t pid = lumarel::testing::spawn_program(
      LUMAREL_EXECUTABLE, {}, lumarel::testing::program_environment(set, removed_names), {}, err_file);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ostringstream text;
  text << std::ifstream(err_file).rdbuf();
  outcome.stderr_text = text.str();
  std::filesystem::remove_all(dir);
  return outcome;
}

// The lines of `text` that the program wrote (display libraries may add lines of their own).
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

TEST(Exit, NoDisplayMeansNoEventLoopAndExitCode1) {
  const Outcome o = run_without_display({});
  EXPECT_EQ(o.exit_code, 1) << o.stderr_text;
  EXPECT_EQ(lines_starting(o.stderr_text, "Failed to create event loop: ").size(), 1u) << o.stderr_text;
}

// A program that cannot open its window has not started: exit code 1 and one line saying why.
TEST(Exit, AWindowThatCannotBeCreatedIsExitCode1) {
  struct Case {
    std::vector<std::string> env;
    bool display;
    const char* message;
  };
  const Case cases[] = {
      // SDL's dummy video driver opens an event loop but has no OpenGL for a window.
      {{"SDL_VIDEODRIVER=dummy"}, false, "Failed to create window: "},
      // A display whose OpenGL is older than 3.3: the context is refused, or found too old.
      {{"MESA_GL_VERSION_OVERRIDE=3.1"}, true, "Failed to "},
  };
  for (const Case& c : cases) {
    if (c.display && std::getenv("DISPLAY") == nullptr) continue;  // run under Xvfb by the test command
    const Outcome o = run_without_display(c.env, c.display);
    EXPECT_EQ(o.exit_code, 1) << c.env[0] << "\n" << o.stderr_text;
    EXPECT_EQ(lines_starting(o.stderr_text, c.message).size(), 1u) << c.env[0] << "\n" << o.stderr_text;
    EXPECT_TRUE(lines_starting(o.stderr_text, "4x multisampling").empty()) << o.stderr_text;
  }
}

// Without an audio output the game plays silently, and says so once.
TEST(Exit, AnAudioOutputThatCannotOpenIsReportedOnce) {
  const Outcome o = run_without_display({"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=bogus"});
  EXPECT_EQ(lines_starting(o.stderr_text, "No audio output, playing without sound: ").size(), 1u)
      << o.stderr_text;
}

}  // namespace
}  // namespace app
