// The settings file against real files in a temporary directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/settings.h"

#include "../support/files.h"
#include "../support/temp_dir_test.h"

namespace settings {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumarel::testing::read_file;
using lumarel::testing::write_file;

// Turns the problems into plain texts, so that one comparison covers their number, order and
// wording, and a failure prints them readably.
std::vector<std::string> messages(const std::vector<Error>& problems) {
  std::vector<std::string> texts;
  for (const Error& e : problems) texts.push_back(e.message());
  return texts;
}

class SettingsTest : public lumarel::testing::TempDirTest {
 protected:
  // The two variables that the path cases change through set().
  SettingsTest() : TempDirTest({"XDG_CONFIG_HOME", "HOME"}) {}
};

TEST_F(SettingsTest, PathFollowsConfigDirectoryRules) {
  // The cases point into these strings, which therefore have to live until the loop ends. An
  // absolute XDG_CONFIG_HOME comes first, then .config under an absolute HOME; a relative path
  // counts for neither.
  const std::string config = (dir / "config").string();
  const std::string home = (dir / "home").string();
  const struct {
    const char* xdg;
    const char* home;
    std::optional<fs::path> want;
  } cases[] = {
      {config.c_str(), home.c_str(), dir / "config" / "lumarel" / "settings"},
      {nullptr, home.c_str(), dir / "home" / ".config" / "lumarel" / "settings"},
      {"", home.c_str(), dir / "home" / ".config" / "lumarel" / "settings"},  // empty counts as absent
      {"relative/config", home.c_str(), dir / "home" / ".config" / "lumarel" / "settings"},
      {nullptr, "relative-home", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  // Both variables are set for each case, with null for unset, so no case depends on the one
  // before.
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(path(), c.want) << "XDG_CONFIG_HOME=" << (c.xdg ? c.xdg : "(unset)")
                              << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST_F(SettingsTest, AMissingFileGivesTheDefaultsQuietly) {
  const Loaded loaded = load(dir / "lumarel" / "settings");
  EXPECT_EQ(loaded.settings, Settings{});
  EXPECT_TRUE(loaded.problems.empty());
  // Spells the defaults out as numbers. Many expectations below rely on them, so a changed default
  // shows up here by name.
  EXPECT_EQ(Settings{}, (Settings{0.25f, 0.25f, 1.0f, false})) << "a first start keeps the game's defaults";
}

TEST_F(SettingsTest, SavedSettingsLoadBackAsAPersonReadableFile) {
  const fs::path file = dir / "config" / "lumarel" / "settings";  // directories made on the way
  Settings chosen{0.35000002f, 1.0f, 0.0f, true};                 // a volume stepped up by 0.1
  chosen.render_scale = RenderScale::Half;
  ASSERT_TRUE(save(file, chosen));
  // The text holds all the plain settings, including those left at their defaults. 0.35000002 is
  // written as 0.35, so the rounding error of stepping a volume does not reach the file, and
  // RenderScale::Half is written as 50.
  EXPECT_EQ(read_file(file),
            "# Lumarel settings. Volumes and screen shake go from 0 to 1; fullscreen is on or off.\n"
            "music_volume = 0.35\n"
            "effects_volume = 1\n"
            "screen_shake = 0\n"
            "fullscreen = on\n"
            "audio_offset_ms = 0\n"
            "assist = off\n"
            "reduce_flashing = off\n"
            "render_scale = 50\n");
  const Loaded loaded = load(file);
  EXPECT_TRUE(loaded.problems.empty());
  // The value read back comes from the rounded text "0.35" and need not equal 0.35000002 bit for
  // bit, hence the tolerant comparison. 1 and 0 survive exactly.
  EXPECT_FLOAT_EQ(loaded.settings.music_volume, 0.35f);
  EXPECT_EQ(loaded.settings.effects_volume, 1.0f);
  EXPECT_EQ(loaded.settings.screen_shake, 0.0f);
  EXPECT_TRUE(loaded.settings.fullscreen);
  EXPECT_EQ(loaded.settings.render_scale, RenderScale::Half);

  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. The owner may write, and everybody
  // may read.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(SettingsTest, EditedFilesAreReadLeniently) {
  // None of these texts may produce a problem. Letter case, blanks, a byte order mark and carriage
  // returns make no difference, and a number outside the range is clamped rather than refused:
  // 1e99 gives 1, and 1e-99, too small for a float, gives 0.
  const struct {
    const char* text;
    Settings want;
  } cases[] = {
      {"", Settings{}},
      {"# only a comment\n\n   \n", Settings{}},
      {"music_volume=0.5", Settings{0.5f, 0.25f, 1.0f, false}},  // no spaces, no final line feed
      {"\xEF\xBB\xBFmusic_volume = 0.5\r\neffects_volume = .75\r\n", Settings{0.5f, 0.75f, 1.0f, false}},
      {"  Music_Volume   =   +0.5  \n", Settings{0.5f, 0.25f, 1.0f, false}},
      {"screen_shake = 5e-1\n", Settings{0.25f, 0.25f, 0.5f, false}},
      {"music_volume = 0.1\nmusic_volume = 0.9\n", Settings{0.9f, 0.25f, 1.0f, false}},  // the last wins
      // Out of range: clamped to 0..1.
      {"music_volume = 7\neffects_volume = -3\nscreen_shake = 1e99\n", Settings{1.0f, 0.0f, 1.0f, false}},
      {"effects_volume = 1e-99", Settings{0.25f, 0.0f, 1.0f, false}},
      {"fullscreen = on", Settings{0.25f, 0.25f, 1.0f, true}},
      {"fullscreen = TRUE", Settings{0.25f, 0.25f, 1.0f, true}},
      {"fullscreen = yes", Settings{0.25f, 0.25f, 1.0f, true}},
      {"fullscreen = 1", Settings{0.25f, 0.25f, 1.0f, true}},
      {"fullscreen = on\nfullscreen = off", Settings{}},
      {"render_scale = 75", Settings{.render_scale = RenderScale::ThreeQuarters}},
      {"render_scale = 100\n", Settings{.render_scale = RenderScale::Full}},
      {"RENDER_SCALE = AUTO", Settings{}},
  };
  for (const auto& c : cases) {
    // Parsing starts from the defaults, so a setting that the text does not name must come out as
    // in Settings{}.
    const Loaded loaded = parse(c.text);
    EXPECT_EQ(loaded.settings, c.want) << c.text;
    EXPECT_EQ(messages(loaded.problems), std::vector<std::string>{}) << c.text;
  }
}

// The audio offset, the assists and the rebound controls: read, written back the same, and damaged values
// reported like any other.
TEST_F(SettingsTest, OffsetAssistsAndBindingsRoundTrip) {
  // The offset appears three times: -35 is taken, 2000 replaces it clamped to 500, and 12.5 is
  // refused because it is no whole number. For keys.fire, the good list likewise outlives the bad
  // line that follows it.
  const Loaded loaded = parse(
      "audio_offset_ms = -35\n"
      "assist = on\n"
      "reduce_flashing = yes\n"
      "keys.fire = KeyZ, Space\n"
      "pad.fire = West\n"
      "keys.focus =\n"
      "audio_offset_ms = 2000\n"
      "audio_offset_ms = 12.5\n"
      "keys.fire = Key Z\n"
      "keys.move_up = KeyW,\n"
      "keys. = Space\n");
  EXPECT_EQ(loaded.settings.audio_offset_ms, 500) << "clamped; the later bad line changes nothing";
  EXPECT_TRUE(loaded.settings.assist);
  EXPECT_TRUE(loaded.settings.reduce_flashing);
  using Names = std::vector<std::string>;
  EXPECT_EQ(loaded.settings.keys.at("fire"), (Names{"KeyZ", "Space"}));
  // An empty list is stored as an entry of its own, which differs from having no entry. If it were
  // dropped, at() would throw here.
  EXPECT_EQ(loaded.settings.keys.at("focus"), Names{}) << "an empty list unbinds";
  EXPECT_EQ(loaded.settings.buttons.at("fire"), Names{"West"});
  // The trailing comma spoils the whole line: KeyW is not taken on its own, and no entry appears.
  EXPECT_FALSE(loaded.settings.keys.contains("move_up"));
  EXPECT_EQ(messages(loaded.problems), (std::vector<std::string>{
                                           "line 8: invalid value for audio_offset_ms: '12.5'",
                                           "line 9: invalid value for keys.fire: 'Key Z'",
                                           "line 10: invalid value for keys.move_up: 'KeyW,'",
                                           "line 11: unknown setting 'keys.'",
                                       }));
  // Going through format and parse once more has to preserve the empty list too, or an unbound
  // control would come back after a restart.
  const Loaded again = parse(format(loaded.settings));
  EXPECT_EQ(again.settings, loaded.settings);
  EXPECT_TRUE(again.problems.empty());
  EXPECT_NE(format(loaded.settings).find("keys.fire = KeyZ, Space\n"), std::string::npos);
}

TEST_F(SettingsTest, DamagedLinesKeepTheirDefaultAndAreReported) {
  const Loaded loaded = parse(
      "music_volume = 0.5\n"
      "effects_volume = loud\n"
      "screen_shake = nan\n"
      "fullscreen = maybe\n"
      "volume 0.3\n"
      "= 0.3\n"
      "colour = blue\n"
      "music_volume = inf\n"
      "screen_shake =\n"
      "fullscreen = \x1b[2J" +
      std::string(100, 'x') + "\nrender_scale = 60\n");
  EXPECT_EQ(loaded.settings, (Settings{0.5f, 0.25f, 1.0f, false}))
      << "an unreadable line changes nothing, not even an earlier good line's value";
  EXPECT_EQ(messages(loaded.problems),
            (std::vector<std::string>{
                "line 2: invalid value for effects_volume: 'loud'",
                "line 3: invalid value for screen_shake: 'nan'",
                "line 4: invalid value for fullscreen: 'maybe'",
                "line 5: expected 'name = value': 'volume 0.3'",
                "line 6: expected 'name = value': '= 0.3'",
                "line 7: unknown setting 'colour'",
                "line 8: invalid value for music_volume: 'inf'",
                "line 9: invalid value for screen_shake: ''",
                "line 10: invalid value for fullscreen: '\\x1b[2J" + std::string(56, 'x') + "...'",
                "line 11: invalid value for render_scale: '60'",
            }));
  // Only the first problem is spelled out; the other nine of the ten are just counted.
  EXPECT_EQ(describe("/home/a/.config/lumarel/settings", loaded.problems),
            "/home/a/.config/lumarel/settings:2: invalid value for effects_volume: 'loud' (and 9 more "
            "problems); using the defaults for what could not be read");
  // A single problem gets no count in brackets, and an empty list gives an empty text, so there is
  // nothing to show.
  EXPECT_EQ(describe("/s", std::span(loaded.problems).first(1)),
            "/s:2: invalid value for effects_volume: 'loud'; using the defaults for what could not be read");
  EXPECT_EQ(describe("/s", {}), "");
}

TEST_F(SettingsTest, GarbageAndUnreadableFilesGiveTheDefaults) {
  // Binary noise: every line is reported, nothing is taken from it, nothing crashes.
  std::string noise;
  // 7919 is odd, so each run of 256 steps yields every byte value once. The noise therefore
  // contains zero bytes and line feeds as well, and splits into several lines.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) % 256);
  write_file(dir / "noise", noise);
  const Loaded from_noise = load(dir / "noise");
  EXPECT_EQ(from_noise.settings, Settings{});
  EXPECT_FALSE(from_noise.problems.empty());

  // The file's place is taken by a directory: it exists but cannot be read.
  fs::create_directories(dir / "taken");
  const Loaded from_dir = load(dir / "taken");
  EXPECT_EQ(from_dir.settings, Settings{});
  // A file that cannot be read is one problem without a line number, and index 0 below needs it to
  // exist.
  ASSERT_EQ(from_dir.problems.size(), 1u);
  EXPECT_EQ(from_dir.problems[0].message(),
            "Cannot read the settings file '" + (dir / "taken").string() + "': Is a directory");
  // The message already names the file, so describe does not put the path and a line number in
  // front as it does for bad lines.
  EXPECT_EQ(describe(dir / "taken", from_dir.problems),
            "Cannot read the settings file '" + (dir / "taken").string() +
                "': Is a directory; using the defaults for what could not be read");
}

TEST_F(SettingsTest, WhatCannotBeASettingsFileIsRefusedWithoutWaitingOnIt) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The link leads to a device, so the check has to look at what the link points to.
  fs::create_symlink("/dev/zero", dir / "zero");
  std::string huge;
  while (huge.size() <= kMaxFileBytes) huge += "music_volume = 0.5\n";
  write_file(dir / "huge", huge);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"fifo", "not a regular file"},  // used to hang the start: no writer ever comes
      {"zero", "not a regular file"},  // used to abort the start: out of memory
      {"huge", "it is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    // In a child, so that a load that waits fails the test instead of hanging it.
    const auto ended =
        lumarel::testing::exit_code_within(5s, [&] { return load(file).settings == Settings{} ? 0 : 1; });
    ASSERT_EQ(ended, std::optional<int>(0)) << "the load did not end, or did not give the defaults";
    // Loaded again in this process to get at the problems. The ASSERT above has shown by now that
    // the load ends, so this call should not hang the test.
    const Loaded loaded = load(file);
    EXPECT_EQ(describe(file, loaded.problems, loaded.unlisted),
              "Cannot read the settings file '" + file.string() + "': " + c.reason +
                  "; using the defaults for what could not be read");
  }
}

TEST_F(SettingsTest, ThousandsOfBadLinesAreAShortReport) {
  std::string text;
  // 5000 lines of 9 bytes make 45,000, which stays below the size bound, so the lines are parsed
  // and the file is not refused as too large.
  for (int i = 0; i < 5000; ++i) text += "\xff\x1b]0;bad\n";
  write_file(dir / "settings", text);
  const Loaded loaded = load(dir / "settings");
  EXPECT_EQ(loaded.settings, Settings{});
  // The list stops at kMaxProblems and unlisted counts the rest, so memory stays bounded while the
  // total of 5000 remains exact.
  EXPECT_EQ(loaded.problems.size(), kMaxProblems);
  EXPECT_EQ(loaded.problems.size() + loaded.unlisted, 5000u);
  // describe adds unlisted to the listed problems: 5000 in all, less the one it shows, makes 4999
  // more.
  EXPECT_EQ(
      describe("/s", loaded.problems, loaded.unlisted),
      "/s:1: expected 'name = value': '\\xff\\x1b]0;bad' (and 4999 more problems); using the defaults for "
      "what could not be read");
  // A file name is shown as safely as its text.
  EXPECT_EQ(describe("/odd\x1b[2J/settings", loaded.problems).substr(0, 23), "/odd\\x1b[2J/settings:1:");
}

TEST_F(SettingsTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  const fs::path file = dir / "settings";
  // If the new text were written over the old without shortening the file, the tail of the old one
  // would remain and its music_volume = 0.9 would count.
  write_file(file, std::string(10000, '#') + "\nmusic_volume = 0.9\n");  // longer than the new text
  write_file(dir / "settings.tmp-Xy12Zw", "music_vol");                  // left by a save that was killed
  ASSERT_TRUE(save(file, Settings{}));
  EXPECT_EQ(read_file(file), format(Settings{}));
  // Without a second argument names_in leaves nothing out, so the file itself is the only entry,
  // and the temporary file left from before is gone.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings"});
}

TEST_F(SettingsTest, FailedSavesKeepTheOldFileAndSayWhy) {
  // The config directory is a plain file: the settings directory cannot be made.
  write_file(dir / "blocked", "");
  auto blocked = save(dir / "blocked" / "lumarel" / "settings", Settings{});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "Cannot create the settings directory: Not a directory");

  // The file's place is taken by a directory: the rename cannot replace it.
  fs::create_directories(dir / "taken" / "settings");
  // This directory can be written to, so the save gets as far as putting the file in place. The
  // temporary file made by then has to go, as the listing below checks.
  auto taken = save(dir / "taken" / "settings", Settings{});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "Cannot save the settings: Is a directory");
  EXPECT_EQ(names_in(dir / "taken"), std::vector<std::string>{"settings"});
}

TEST_F(SettingsTest, AFullDiskKeepsTheOldFileWhole) {
  const fs::path file = dir / "settings";
  // Each value differs from the defaults that are saved below, so a replaced file could not pass
  // for the old one.
  const std::string old = format(Settings{0.7f, 0.6f, 0.5f, true});
  write_file(file, old);

  // A full disk: writes beyond a few bytes fail with EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Ignoring SIGXFSZ turns the write past the limit into the error EFBIG; by default the signal
  // would end the test process.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // 16 bytes do not even hold the comment line at the top of the file. The hard limit stays as it
  // was, so the soft one can be raised again.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  auto result = save(file, Settings{});
  // The limit and the signal belong to the whole process, so they are restored before the checks:
  // a failing ASSERT would leave the test and pass them on to whatever runs next.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  // Must hold before error() is called, since a result that holds success has no error to give.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Cannot save the settings: File too large");
  EXPECT_EQ(read_file(file), old) << "the old file must survive a failed save whole";
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"settings"}) << "no temporary file may be left behind";
}

}  // namespace
}  // namespace settings
