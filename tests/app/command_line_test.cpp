// The command line: the parser, and the real program's answers to --help, --version and a wrong option
// (all given before any window is opened, so no display is needed).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/program.h"
#include "app/command_line.h"

// Table rows feed parse_command_line directly and compare either the filled Options or the exact
// error text. The program tests go through run_program, which starts the built executable, waits
// for it to end and hands back its exit code and both output streams as a ProgramRun. What they
// expect comes from help_text, LUMAREL_VERSION and parse_command_line itself, so the wording of an
// error is spelled out only in the table of AnythingElseIsAnError. Each run has its own temporary
// folder for output, settings and data.
extern char** environ;

namespace app {
namespace {

// A row names only the fields its arguments change; the others keep their defaults, so an option
// that also sets a field it should not fails too.
TEST(CommandLine, OptionsFillTheRecord) {
  const struct {
    std::vector<const char*> args;
    Options want;
  } cases[] = {
      {{}, Options{}},
      {{"--help"}, Options{.help = true}},
      {{"-h"}, Options{.help = true}},
      {{"--version"}, Options{.version = true}},
      {{"--fullscreen"}, Options{.fullscreen = true}},
      {{"--windowed"}, Options{.fullscreen = false}},
      {{"--fullscreen", "--windowed"}, Options{.fullscreen = false}},  // the last one wins
      {{"--frame-stats", "--events"}, Options{.frame_stats = true, .events = true}},
      {{"--events", "--events"}, Options{.events = true}},
      {{"--autoplay", "hold", "--events"},
       Options{.events = true, .autoplay = game::autopilot::BotKind::Hold}},
      {{"--album", "songs", "--watch"}, Options{.album = "songs", .watch = true}},
  };
  for (const auto& c : cases) {
    const auto got = parse_command_line(c.args);
    ASSERT_TRUE(got) << ::testing::PrintToString(c.args);
    // Options is compared field by field: a field added to it goes unchecked until it gets a line
    // here.
    EXPECT_EQ(got->help, c.want.help);
    EXPECT_EQ(got->version, c.want.version);
    EXPECT_EQ(got->fullscreen, c.want.fullscreen);
    EXPECT_EQ(got->frame_stats, c.want.frame_stats);
    EXPECT_EQ(got->events, c.want.events);
    EXPECT_EQ(got->autoplay, c.want.autoplay);
    EXPECT_EQ(got->album, c.want.album);
    EXPECT_EQ(got->watch, c.want.watch);
  }
}

// An error anywhere wins over valid options before it, as in --help -x. A lone dash and an empty
// string count as arguments, not options, and an empty folder name gets the same message as a
// missing one.
TEST(CommandLine, AnythingElseIsAnError) {
  const struct {
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {{"--fulscreen"}, "unknown option '--fulscreen' (see lumarel --help)"},
      {{"--help", "-x"}, "unknown option '-x' (see lumarel --help)"},
      {{"--frame-stats=1"}, "unknown option '--frame-stats=1' (see lumarel --help)"},
      {{"level2"}, "unexpected argument 'level2' (see lumarel --help)"},
      {{"-"}, "unexpected argument '-' (see lumarel --help)"},
      {{""}, "unexpected argument '' (see lumarel --help)"},
      {{"--autoplay"}, "--autoplay takes a bot: fire, hold, graze or idle"},
      {{"--autoplay", "ace"}, "--autoplay takes a bot: fire, hold, graze or idle (not 'ace')"},
      {{"--album"}, "--album takes a folder of track documents"},
      {{"--album", ""}, "--album takes a folder of track documents"},
      {{"--watch"}, "--watch reloads the album of --album DIR"},
  };
  for (const auto& c : cases) {
    const auto got = parse_command_line(c.args);
    ASSERT_FALSE(got) << ::testing::PrintToString(c.args);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// An exit_code of -1 means the program did not start or was ended by a signal; a normal exit gives
// 0 to 255.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the real program with `args`, without a display, collecting what it prints.
ProgramRun run_program(std::vector<std::string> args) {
  const std::filesystem::path dir = lumarel::testing::make_temp_dir("lumarel-cli");
  EXPECT_FALSE(dir.empty());
  // Files rather than pipes: the program can print any amount without blocking, so waiting for it
  // before reading cannot deadlock.
  const std::string out_file = (dir / "out").string(), err_file = (dir / "err").string();
  // No display: an option that started the game by mistake would end with "Failed to create event loop".
  const std::vector<std::string> env = lumarel::testing::program_environment(
      {"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + dir.string(), "XDG_DATA_HOME=" + dir.string()},
      {"DISPLAY", "WAYLAND_DISPLAY"});
  ProgramRun run;
  const pid_t pid =
      lumarel::testing::spawn_program(LUMAREL_EXECUTABLE, std::move(args), env, out_file, err_file);
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ostringstream out, err;
  // Inserting an empty file sets the stream's failbit, but str() still gives the empty string the
  // tests compare with.
  out << std::ifstream(out_file).rdbuf();
  err << std::ifstream(err_file).rdbuf();
  run.out = out.str();
  run.err = err.str();
  std::filesystem::remove_all(dir);
  return run;
}

TEST(CommandLineProgram, HelpAndVersionPrintAndExit0) {
  const ProgramRun help = run_program({"--help"});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  EXPECT_EQ(help.out, help_text());
  EXPECT_EQ(help.err, "");
  // The output already equals help_text(), so this checks that the text itself names these
  // options.
  for (const char* option : {"--fullscreen", "--windowed", "--frame-stats", "--events", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << " is not in --help";
  }

  const ProgramRun version = run_program({"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  // Adjacent literals are joined at compile time, so LUMAREL_VERSION has to be a string literal.
  EXPECT_EQ(version.out, "lumarel " LUMAREL_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLineProgram, AWrongOptionIsOneLineAndExit2) {
  // One wrong option and one stray argument, each after a valid option.
  for (const char* wrong : {"--fulscreen", "extra"}) {
    const ProgramRun run = run_program({"--windowed", wrong});
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.out, "");
    // Parsing the wrong argument alone gives the same message, since it names only that argument:
    // "lumarel: unexpected argument 'extra' (see lumarel --help)" and a newline.
    EXPECT_EQ(run.err,
              "lumarel: " + parse_command_line(std::vector<const char*>{wrong}).error().message() + "\n");
  }
}

}  // namespace
}  // namespace app
