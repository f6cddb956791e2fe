// lumarel-sim --screenshot as a user runs it under a display: the frames land in real PNG files of the
// window's size with the game drawn in them, and bad arguments are refused before the run starts.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/files.h"

namespace {

namespace fs = std::filesystem;

fs::path sim_path() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "lumarel-sim";
}

// Exit status of the sim with these arguments; its standard error goes to `err_file`, its standard output
// to `out_file`. In sanitizer builds the leak checker ignores what the display libraries keep.
int run_sim(const std::string& args, const fs::path& err_file, const std::string& env = "",
            const fs::path& out_file = "/dev/null") {
  const std::string command = "LSAN_OPTIONS=suppressions=" LUMAREL_LEAK_SUPPRESSIONS " " + env +
                              sim_path().string() + " " + args + " >" + out_file.string() + " 2>" +
                              err_file.string();
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[512];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

struct Png {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgba;
};

Png read_png(const fs::path& path) {
  Png png;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGBA;
  png.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return png;
  }
  png.ok = true;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  return png;
}

// How many different colours the picture holds: a blank or one-colour frame has one or two.
std::size_t distinct_colours(const Png& png) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i + 3 < png.rgba.size(); i += 4) {
    colours.insert(static_cast<std::uint32_t>(png.rgba[i]) << 16 | png.rgba[i + 1] << 8 | png.rgba[i + 2]);
    if (colours.size() > 1000) break;
  }
  return colours.size();
}

// Fraction of pixels brighter than the dark backdrop: text, bars and actors.
double bright_share(const Png& png) {
  std::size_t bright = 0;
  for (std::size_t i = 0; i + 3 < png.rgba.size(); i += 4) {
    if (png.rgba[i] + png.rgba[i + 1] + png.rgba[i + 2] > 300) ++bright;
  }
  return static_cast<double>(bright) / static_cast<double>(png.rgba.size() / 4);
}

class SimScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(sim_path())) << "build the lumarel-sim target";
    dir_ = lumarel::testing::make_temp_dir("lumarel-sim-shots");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SimScreenshots, WritesTheTitleAndAFrameOfPlayAt960x720) {
  const fs::path title = dir_ / "title.png";
  const fs::path play = dir_ / "play.png";
  const fs::path err = dir_ / "err.txt";
  const fs::path out = dir_ / "out.txt";
  ASSERT_EQ(run_sim("--bot fire --seconds 2.5 --screenshot 0:" + title.string() +
                        " --screenshot 150:" + play.string(),
                    err, "", out),
            0)
      << read_text(err);
  for (const fs::path& path : {title, play}) {
    const Png png = read_png(path);
    ASSERT_TRUE(png.ok) << path << " is not a readable PNG; " << read_text(err);
    EXPECT_EQ(png.width, 960);
    EXPECT_EQ(png.height, 720);
    EXPECT_GT(distinct_colours(png), 100u) << path << " looks blank";
    EXPECT_GT(bright_share(png), 0.002) << path << " shows no text or actors";
  }
  // The title screen and the run under way are different pictures.
  EXPECT_NE(read_png(title).rgba, read_png(play).rgba);

  // Taking pictures changes nothing of the run: the same bot prints the same lines without them.
  const fs::path plain_out = dir_ / "plain.txt";
  ASSERT_EQ(run_sim("--bot fire --seconds 2.5", err, "", plain_out), 0);
  EXPECT_EQ(read_text(out), read_text(plain_out));
  EXPECT_NE(read_text(out).find("summary seconds=2.50 "), std::string::npos) << read_text(out);
}

TEST_F(SimScreenshots, AFileThatCannotBeWrittenCostsOnlyThatFileAndFailsTheRun) {
  const fs::path missing_dir = dir_ / "no-such-dir" / "shot.png";
  const fs::path end = dir_ / "end.png";
  const fs::path later = dir_ / "later.png";
  const fs::path err = dir_ / "err.txt";
  ASSERT_EQ(run_sim("--seconds 1 --screenshot 10:" + missing_dir.string() +
                        " --screenshot end:" + end.string() + " --screenshot 600:" + later.string(),
                    err),
            1);
  const std::string messages = read_text(err);
  EXPECT_NE(messages.find("could not write '" + missing_dir.string() + "'"), std::string::npos) << messages;
  EXPECT_NE(messages.find(later.string() + "' not written"), std::string::npos) << messages;
  EXPECT_FALSE(fs::exists(later));
  EXPECT_TRUE(read_png(end).ok) << messages;

  // The last frame alone, into a directory that does not exist: the run used to end with exit code 0.
  EXPECT_EQ(run_sim("--seconds 1 --screenshot end:/nonexistent/s.png", err), 1) << read_text(err);
}

TEST_F(SimScreenshots, RefusesBadArgumentsBeforeTheRun) {
  const fs::path err = dir_ / "err.txt";
  for (const char* bad : {"shot.png", "x:shot.png", "-1:shot.png", "12:", ":shot.png", "1e3:shot.png",
                          "99999999999:shot.png"}) {
    EXPECT_EQ(run_sim(std::string("--seconds 1 --screenshot ") + bad, err), 2) << bad;
    EXPECT_NE(read_text(err).find("invalid screenshot"), std::string::npos) << bad << ": " << read_text(err);
  }
  EXPECT_EQ(run_sim("--seconds 1 --screenshot", err), 2);
}

TEST_F(SimScreenshots, NoContextStopsTheRunWithExitCode2) {
  const fs::path shot = dir_ / "shot.png";
  const fs::path err = dir_ / "err.txt";
  // A video driver that does not exist: SDL cannot start, so no context can be made.
  EXPECT_EQ(run_sim("--seconds 1 --screenshot 0:" + shot.string(), err, "SDL_VIDEODRIVER=no-such-driver "),
            2);
  EXPECT_NE(read_text(err).find("cannot draw screenshots"), std::string::npos) << read_text(err);
  EXPECT_FALSE(fs::exists(shot));
}

}  // namespace
