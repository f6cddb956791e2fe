// lumarel --album DIR [--watch], the real program under X with dummy audio: an album folder that lacks a
// document falls back to the built-in album with one line; one that loads plays, and with --watch a broken
// edit is told once, with its file and line, while the game plays on. The tests wait for the window to
// draw the title, which it does once the album is read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "../support/files.h"
#include "../support/program.h"
#include "x_keyboard.h"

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
  // Waits for the program's window and two new pictures of it: the program plays, its album read.
  bool playing() {
    std::optional<app::testing::XWindow> window;
    if (!wait_for([&] { return (window = x.find_window("Lumarel")).has_value(); }, 60s)) return false;
    for (int i = 0; i < 2; ++i) {
      const std::uint64_t before = x.picture(*window);
      if (!wait_for([&] { return x.picture(*window) != before; }, 30s)) return false;
    }
    return true;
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

  app::testing::XKeyboard x;  // only to find the window and read its pictures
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
  ASSERT_TRUE(playing()) << errors();  // playing on, on the title screen
  stop();
  // One line about the album, nothing else of it.
  EXPECT_EQ(errors().find("Album"), errors().rfind("Album")) << errors();
}

TEST_F(AlbumTest, AWatchedAlbumTellsABrokenEditOnceAndPlaysOn) {
  start({"--album", album.string(), "--watch"});
  ASSERT_TRUE(playing()) << errors();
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
  // Another broken edit after it, told once it is read: by then the unchanged save has been seen too.
  verse.replace(at, 12, "\n@tempo slow");
  save("verse.track", verse);
  const std::string told_again =
      "Album reload failed: verse.track:" + std::to_string(line) + ": invalid number for tempo: 'slow'\n";
  ASSERT_TRUE(wait_for([&] { return errors().find(told_again) != std::string::npos; }, 30s)) << errors();
  stop();
  EXPECT_EQ(errors().find(told), errors().rfind(told)) << errors();
  EXPECT_LT(errors().find(told), errors().find(told_again)) << errors();
}

}  // namespace
}  // namespace app
