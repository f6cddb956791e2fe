// lumarel --album DIR [--watch], the real program under X with dummy audio: an album folder that lacks a
// document falls back to the built-in album with one line; one that loads plays, and with --watch a broken
// edit is told once, with its file and line, while the game plays on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "../support/files.h"
#include "../support/program.h"

namespace app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AlbumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = lumarel::testing::make_temp_dir("lumarel-album");
    ASSERT_FALSE(home.empty());
    album = home / "album";
    fs::create_directories(album);
    for (const auto& entry : fs::directory_iterator(fs::path(LUMAREL_SOURCE_DIR) / "assets/tracks"))
      fs::copy_file(entry.path(), album / entry.path().filename());
  }
  void TearDown() override {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(home);
  }

  void start(std::vector<std::string> args) {
    pid = lumarel::testing::spawn_program(
        LUMAREL_EXECUTABLE, std::move(args),
        lumarel::testing::program_environment(
            {"SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + home.string(), "XDG_CONFIG_HOME=" + home.string()}),
        home / "stdout", home / "stderr");
    ASSERT_GT(pid, 0);
  }
  std::string errors() const { return lumarel::testing::read_file(home / "stderr"); }
  bool running() {
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return !exited;
  }
  // Waits up to `limit` for `done` while the program runs.
  bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      if (!running()) return false;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
  // Ends the program as a window manager or a terminal would; it must leave with 0.
  void stop() {
    ASSERT_TRUE(running()) << errors();
    kill(pid, SIGTERM);
    for (int i = 0; i < 300 && running(); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors();
  }
  // Saves as editors do: the whole text into a new file, renamed over the old one.
  void save(const char* name, const std::string& text) {
    const fs::path temporary = album / (std::string(name) + ".new");
    std::ofstream(temporary, std::ios::binary) << text;
    ASSERT_EQ(std::rename(temporary.c_str(), (album / name).c_str()), 0);
  }

  fs::path home;
  fs::path album;
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
};

TEST_F(AlbumTest, AFolderMissingADocumentFallsBackToTheBuiltInAlbumWithOneLine) {
  fs::remove(album / "verse.track");
  start({"--album", album.string()});
  const std::string line = "Album '" + album.string() + "': no 'verse.track'; playing the built-in album\n";
  ASSERT_TRUE(wait_for([&] { return errors().find(line) != std::string::npos; }, 60s)) << errors();
  std::this_thread::sleep_for(1s);  // playing on, on the title screen
  stop();
  // One line about the album, nothing else of it.
  EXPECT_EQ(errors().find("Album"), errors().rfind("Album")) << errors();
}

TEST_F(AlbumTest, AWatchedAlbumTellsABrokenEditOnceAndPlaysOn) {
  start({"--album", album.string(), "--watch"});
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(running()) << errors();
  EXPECT_EQ(errors().find("Album"), std::string::npos) << errors();  // the album loads and lacks nothing

  std::string verse = lumarel::testing::read_file(album / "verse.track");
  const auto at = verse.find("\n@tempo 132");
  ASSERT_NE(at, std::string::npos);
  verse.replace(at, 11, "\n@tempo fast");
  // The line of the broken directive, as the message names it.
  const auto line = std::count(verse.begin(), verse.begin() + static_cast<std::ptrdiff_t>(at) + 1, '\n') + 1;
  save("verse.track", verse);
  const std::string told =
      "Album reload failed: verse.track:" + std::to_string(line) + ": invalid number for tempo: 'fast'\n";
  ASSERT_TRUE(wait_for([&] { return errors().find(told) != std::string::npos; }, 30s)) << errors();
  save("verse.track", verse);  // saved again unchanged: not told again
  std::this_thread::sleep_for(1500ms);
  stop();
  EXPECT_EQ(errors().find("Album reload failed"), errors().rfind("Album reload failed")) << errors();
}

}  // namespace
}  // namespace app
