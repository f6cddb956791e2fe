// The score table against real files in a temporary directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "scores/table.h"

#include "../support/files.h"
#include "../support/temp_dir_test.h"

namespace scores {
namespace {

namespace fs = std::filesystem;
using lumarel::testing::read_file;
using lumarel::testing::write_file;

// XDG_DATA_HOME and HOME are the two variables that the tests below change through set(); both
// bear on the result of path().
class ScoresTest : public lumarel::testing::TempDirTest {
 protected:
  ScoresTest() : TempDirTest({"XDG_DATA_HOME", "HOME"}) {}
};

TEST_F(ScoresTest, PathFollowsDataDirectoryRules) {
  // The cases hold bare pointers into these two strings, so both must outlive the loop. An
  // absolute XDG_DATA_HOME wins whatever HOME is; otherwise an absolute HOME gets .local/share
  // appended; with neither there is no path at all, rather than a relative one.
  const std::string abs = (dir / "data").string();
  const std::string home = (dir / "home").string();
  const struct {
    const char* xdg;
    const char* home;
    std::optional<fs::path> want;
  } cases[] = {
      {abs.c_str(), home.c_str(), dir / "data/lumarel/scores"},
      {nullptr, home.c_str(), dir / "home/.local/share/lumarel/scores"},
      {"", home.c_str(), dir / "home/.local/share/lumarel/scores"},               // empty: as if absent
      {"relative/data", home.c_str(), dir / "home/.local/share/lumarel/scores"},  // relative: as if absent
      {abs.c_str(), nullptr, dir / "data/lumarel/scores"},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {"relative", "also/relative", std::nullopt},
  };
  // Both variables are set anew for each case, so nothing carries over from the case before. A
  // null pointer stands for an unset variable, which is a different input from an empty one.
  for (const auto& c : cases) {
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(path(), c.want) << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)")
                              << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

TEST_F(ScoresTest, WithoutADataDirectoryNothingIsReadOrWritten) {
  set("XDG_DATA_HOME", "");
  set("HOME", nullptr);
  // The working directory moves into the empty test directory, so a file written by mistake to a
  // relative path would land there and the is_empty check would find it.
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  Table table = Table::load();
  EXPECT_TRUE(table.empty());
  // With no place to save, insert still returns the row and keeps it in memory; only the file is
  // left out.
  EXPECT_EQ(table.insert("ACE", 100, "RUSHER"), 0u);
  EXPECT_EQ(table.size(), 1u);
  // The working directory belongs to the whole process, so it is put back before the last check.
  // The checks above are EXPECTs, which do not leave the test early and so cannot skip this.
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(dir)) << "nothing may be written relative to the working directory";
}

TEST_F(ScoresTest, LoadKeepsTheEightBestHighestFirst) {
  const fs::path file = dir / "scores";
  // Twelve rows in no order, of which eight may stay: 5, 3, 2 and 1 fall out, and 30 moves from
  // the fifth line to the top.
  write_file(file,
             "5\tE\tA\n12\tL\tB\n1\tA\tC\n9\tI\tD\n30\tX\tE\n7\tG\tF\n3\tC\tG\n"
             "11\tK\tH\n2\tB\tI\n10\tJ\tJ\n8\tH\tK\n6\tF\tL\n");
  const Table table = Table::load_from(file);
  std::vector<std::uint32_t> got;
  for (const Entry& e : table.entries()) got.push_back(e.score);
  EXPECT_EQ(got, (std::vector<std::uint32_t>{30, 12, 11, 10, 9, 8, 7, 6}));
  // A line holds the score first, but Entry lists it last: "30\tX\tE" becomes {"X", "E", 30}.
  EXPECT_EQ(table[0], (Entry{"X", "E", 30}));
}

TEST_F(ScoresTest, ParseFieldsAndMalformedLines) {
  // Only the first two tabs split a line, so a later tab stays in the third field. Blanks around
  // the score and the name go, as does a carriage return at the end. The score may carry a plus
  // sign and must fit 32 bits: 4294967295 is taken, while 4294967296 drops the line instead of
  // wrapping to 0. A missing third field reads as empty, but a score with no tab after it is no
  // row.
  const struct {
    std::string line;
    std::optional<Entry> want;
  } cases[] = {
      {"12\t  padded name \tSTYLE\tmore text", Entry{"padded name", "STYLE\tmore text", 12}},
      {" +42 \tNAME\tRUSHER\r", Entry{"NAME", "RUSHER", 42}},
      {"7\t\t", Entry{"", "", 7}},
      {"7\tONLY NAME", Entry{"ONLY NAME", "", 7}},
      {"4294967295\tMAX\tS", Entry{"MAX", "S", 4294967295u}},
      {"4294967296\tOVER\tS", std::nullopt},
      {"-3\tNEG\tS", std::nullopt},
      {"+\tSIGN\tS", std::nullopt},
      {"\tEMPTY\tS", std::nullopt},
      {"12x\tJUNK\tS", std::nullopt},
      {"1 2\tSPACE\tS", std::nullopt},
      {"99", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The line feed is added here, so the cases show the line alone.
    const auto rows = parse(c.line + "\n");
    SCOPED_TRACE(c.line);
    if (c.want) {
      // This has to be an ASSERT, because rows[0] on an empty vector would be undefined behaviour.
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], *c.want);
    } else {
      EXPECT_TRUE(rows.empty());
    }
  }
  // Equal scores keep file order; a last line without line feed still counts.
  EXPECT_EQ(parse("5\tOLD\ta\n5\tNEW\tb"), (std::vector<Entry>{{"OLD", "a", 5}, {"NEW", "b", 5}}));
}

TEST_F(ScoresTest, UnreadableOrNonTextFilesLoadEmpty) {
  EXPECT_TRUE(Table::load_from(dir / "missing").empty());
  fs::create_directories(dir / "a_directory");
  EXPECT_TRUE(Table::load_from(dir / "a_directory").empty());
  // The bytes FF and FE occur nowhere in valid UTF-8, so the only row is rejected although its
  // score is fine.
  write_file(dir / "binary", "10\tN\xff\xfe\tS\n");
  // The capture merely keeps the report about the skipped row out of the test output; its wording
  // is checked in the next test.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Table::load_from(dir / "binary").empty());
  testing::internal::GetCapturedStderr();
  // C3 A9 is a valid two-byte UTF-8 sequence, so this name loads unchanged. The limit to ASCII
  // belongs to clean_name, not to loading.
  write_file(dir / "utf8", "10\tN\xc3\xa9\tS\n");
  EXPECT_EQ(Table::load_from(dir / "utf8")[0].name, "N\xc3\xa9");
}

TEST_F(ScoresTest, ADamagedRowCostsOnlyThatRowAndIsKeptAside) {
  // One byte that is not UTF-8 used to make the whole table load empty, and the next save then
  // overwrote the file with a single row; later, the damaged row alone vanished at the next save.
  const fs::path file = dir / "scores";
  // Six lines: two good rows, two damaged ones and two blank ones. Blank lines do not count as
  // damaged, hence the 2 in the message.
  write_file(file, "30\tA\tRUSHER\n20\tB\xff\tPACIFIST\n\n   \nno score here\n10\tC\tMETRONOME\n");
  write_file(dir / "scores.bad", "5\tEARLIER\xfe\n");
  testing::internal::CaptureStderr();
  // Loading only reports the damaged rows. They are moved to scores.bad by the first save, which
  // insert triggers below.
  Table table = Table::load_from(file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Skipped 2 unreadable rows of the score file\n");
  EXPECT_EQ(table.entries(), (std::vector<Entry>{{"A", "RUSHER", 30}, {"C", "METRONOME", 10}}));
  testing::internal::CaptureStderr();
  table.insert("D", 15, "WIREWALKER");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Moved 2 unreadable rows of the score file to '" + (dir / "scores.bad").string() + "'\n");
  // The new score 15 lands between 30 and 10, and the damaged rows are gone from the file because
  // scores.bad holds them now.
  EXPECT_EQ(read_file(file), "30\tA\tRUSHER\n15\tD\tWIREWALKER\n10\tC\tMETRONOME\n");
  // Appended, byte for byte, after what was kept aside before; blank lines are not rows to keep.
  const std::string kept = "5\tEARLIER\xfe\n20\tB\xff\tPACIFIST\nno score here\n";
  EXPECT_EQ(read_file(dir / "scores.bad"), kept);
  // The file no longer contains damaged rows after the first save, so a second one has nothing to
  // move or to report and must not append the same rows again.
  testing::internal::CaptureStderr();
  table.insert("E", 12, "PACIFIST");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_file(dir / "scores.bad"), kept) << "a row is kept aside once";
}

TEST_F(ScoresTest, AFileThatCannotBeReadIsNeverReplaced) {
  const std::string rows = "30\tA\tRUSHER\n20\tB\tPACIFIST\n10\tC\tMETRONOME\n";
  // Starts with good rows and grows by filler until it is just past the bound. The lambda below
  // takes it by reference, and the last check compares the file with it byte for byte.
  std::string huge = rows;
  while (huge.size() <= kMaxFileBytes) huge += "1\tFILLER\tS\n";
  const struct {
    const char* name;
    // Puts the obstacle at the given path. An ASSERT inside such a lambda leaves the lambda only,
    // not the test.
    std::function<void(const fs::path&)> make;
    const char* reason;
  } cases[] = {
      // What a root user can read too: tests run as root in CI, where mode 000 does not stop reading.
      {"a directory", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "Is a directory"},
      {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
      {"a symbolic link loop", [](const fs::path& f) { fs::create_symlink(f, f); },
       "Too many levels of symbolic links"},
      {"larger than the bound", [&](const fs::path& f) { write_file(f, huge); },
       "it is larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = dir / c.name;
    const fs::path file = home / "scores";
    // The parent directory has to exist first, since neither mkfifo nor create_symlink makes it.
    fs::create_directories(home);
    c.make(file);
    // symlink_status does not follow the link, so the looping link is reported as a link instead
    // of failing to resolve.
    const auto before = fs::symlink_status(file).type();
    // One capture spans the load and both inserts, so the comparison also fails if either insert
    // repeats the message.
    testing::internal::CaptureStderr();
    Table table = Table::load_from(file);
    EXPECT_EQ(table.insert("NEW", 99, "WIREWALKER"), 0u);
    table.insert("TWO", 98, "RUSHER");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot read the score file '" + file.string() +
                                                          "': " + c.reason + "; new scores are not saved\n")
        << "said once, at the start";
    EXPECT_TRUE(table.kept_unsaved());
    EXPECT_EQ(table[0].name, "NEW") << "the rows are kept in memory";
    EXPECT_EQ(fs::symlink_status(file).type(), before) << "the file was replaced";
    // names_in leaves out the name given as its second argument, so an empty list means that no
    // temporary file and no scores.bad lie beside the score file.
    EXPECT_EQ(names_in(home, "scores"), std::vector<std::string>{});
  }
  EXPECT_EQ(read_file(dir / "larger than the bound" / "scores"), huge);
}

TEST_F(ScoresTest, AFileWithoutReadPermissionIsNeverReplaced) {
  // Mode 000 stops only a user who is not root: as root, the check runs in a child that is "nobody".
  const fs::path file = dir / "scores";
  const std::string rows = "30\tA\tRUSHER\n20\tB\tPACIFIST\n10\tC\tMETRONOME\n";
  write_file(file, rows);
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  const bool as_root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // The child gives up root, so the directory is handed to nobody first. Otherwise a save could
  // fail merely for want of write permission there, and the file would survive for the wrong
  // reason.
  if (as_root) {
    ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  }
  // The child reports by exit code, since a failed EXPECT in another process would not reach this
  // one. Each way to fail has its own number.
  const auto code = lumarel::testing::exit_code_within(std::chrono::seconds(10), [&] {
    // The group has to change before the user: once setuid has given up root, setgid would be
    // refused.
    if (as_root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 10;
    // access() tests the real user id, which setuid called by root changes together with the
    // effective one, so the answer holds for the reads that follow.
    if (access(file.c_str(), R_OK) == 0) return 11;  // still readable: the check would prove nothing
    Table table = Table::load_from(file);
    table.insert("NEW", 99, "WIREWALKER");
    if (!table.kept_unsaved()) return 12;
    return 0;
  });
  ASSERT_EQ(code, std::optional<int>(0))
      << "10: cannot become nobody, 11: the file stays readable, 12: saved";
  // Read permission comes back before the check, because a parent that is not root could not read
  // the file either.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_EQ(read_file(file), rows) << "the three earlier rows were lost";
  EXPECT_EQ(names_in(dir, "scores"), std::vector<std::string>{});
}

TEST_F(ScoresTest, OnlyARegularFileIsReadAndOnlyUpToItsBound) {
  // A FIFO in the file's place must not keep the game from starting.
  const fs::path fifo = dir / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, and this one gets none.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(Table::load_from(fifo).empty());
  // /dev/zero never reaches an end, so a reader that waits for one would not return.
  EXPECT_TRUE(Table::load_from("/dev/zero").empty());

  // A huge file: the rows within the bound count, a row cut by the bound does not.
  std::string text = "7\tFIRST\tS\n";
  while (text.size() < 3 * kMaxFileBytes) text += "1\tFILLER\tS\n";
  // The inserted text begins three bytes before the bound: a line feed and "99" still fit, and the
  // tab, the name and the rest lie beyond it. A reader that stops at the bound sees only "99" of
  // this row.
  text.insert(kMaxFileBytes - 3, "\n99\tCUT\tS\n");
  // LATE lies far beyond the bound. With 100 and 99 points, LATE and CUT would both outrank FIRST
  // with 7, so finding FIRST at the top shows that neither was counted.
  text += "100\tLATE\tS\n";
  write_file(dir / "big", text);
  const Table big = Table::load_from(dir / "big");
  ASSERT_EQ(big.size(), kMaxRows);
  EXPECT_EQ(big[0].name, "FIRST");
}

TEST_F(ScoresTest, TwoGamesSavingKeepBothRows) {
  const fs::path file = dir / "lumarel" / "scores";
  write_file(file, "50\tOLD\tS\n");
  write_file(dir / "lumarel" / "scores.tmp-Ab12Cd", "50\tOL");  // left by a save that was killed
  // Both tables load while the file holds only OLD, so neither knows of the row the other is about
  // to add.
  Table first = Table::load_from(file);
  Table second = Table::load_from(file);
  // 40 goes below OLD with 50, hence row 1; TWO with 60 then goes to the top, hence row 0.
  EXPECT_EQ(first.insert("ONE", 40, "A"), 1u);
  // The second game loaded before the first saved; its save reads the file again and keeps ONE.
  EXPECT_EQ(second.insert("TWO", 60, "B"), 0u);
  const std::string both = "60\tTWO\tB\n50\tOLD\tS\n40\tONE\tA\n";
  EXPECT_EQ(read_file(file), both);
  // The save brings ONE into the second table's memory as well, not just into the file.
  EXPECT_EQ(second.size(), 3u);
  EXPECT_EQ(Table::load_from(file).entries(), second.entries());
  // The empty list also shows that the leftover temporary file written above has been removed.
  EXPECT_EQ(names_in(file.parent_path(), "scores"), std::vector<std::string>{});
}

TEST_F(ScoresTest, AFileSizeLimitIsAnErrorNotAKill) {
  // In a child: the size limit and the signal disposition are the whole process's.
  const fs::path file = dir / "scores";
  write_file(file, "40\tOLD\tRUSHER\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ ends the process. It is set explicitly in case the signal was
    // ignored on entry, so the child survives only if the table's own code deals with the signal.
    signal(SIGXFSZ, SIG_DFL);
    // Soft and hard limit are both 4 bytes, less than even one row needs. The hard limit could not
    // be raised again without privilege, which does not matter in a child about to end.
    rlimit tiny{4, 4};
    setrlimit(RLIMIT_FSIZE, &tiny);
    Table table = Table::load_from(file);
    table.insert("NEW", 99, "WIREWALKER");
    // _exit skips the exit handlers and the flushing of buffers copied from the parent by fork.
    // Code 0 means that both rows are in memory although the save failed.
    _exit(table.size() == 2 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child exited by itself, so this is checked before it
  // is read.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), "40\tOLD\tRUSHER\n");
  EXPECT_EQ(names_in(dir, "scores"), std::vector<std::string>{});
}

TEST_F(ScoresTest, ParseAndFormatRoundTrip) {
  // Covers the awkward rows: a space in the name, an empty third field, a tab inside the third
  // field and two equal scores whose order must hold.
  const std::vector<Entry> rows{{"A B", "RUSHER", 900}, {"ANON", "", 900}, {"Z", "X\tY", 3}};
  EXPECT_EQ(parse(format(rows)), rows);
}

TEST_F(ScoresTest, InsertPositionsAndSaves) {
  set("XDG_DATA_HOME", dir.c_str());
  // The lumarel directory does not exist yet; the first insert has to make it.
  const fs::path file = dir / "lumarel" / "scores";
  Table table = Table::load();
  // Each insert returns the row at that moment: "mid" gets 0 on an empty table and is then pushed
  // down by "top".
  EXPECT_EQ(table.insert("mid", 50, "RUSHER"), 0u);
  EXPECT_EQ(table.insert("top", 90, "WIREWALKER"), 0u);
  EXPECT_EQ(table.insert("tie", 90, "PACIFIST"), 1u) << "an equal score goes below the older row";
  EXPECT_EQ(read_file(file), "90\ttop\tWIREWALKER\n90\ttie\tPACIFIST\n50\tmid\tRUSHER\n");
  EXPECT_EQ(Table::load().entries(), table.entries()) << "the saved file loads back as the same table";
  EXPECT_EQ(names_in(file.parent_path(), "scores"), std::vector<std::string>{});
}

TEST_F(ScoresTest, InsertIntoAFullTableReplacesOnlyTheLastRow) {
  const fs::path file = dir / "scores";
  write_file(file, "80\tA\ts\n70\tB\ts\n60\tC\ts\n50\tD\ts\n40\tE\ts\n30\tF\ts\n20\tG\ts\n10\tH\ts\n");
  Table table = Table::load_from(file);
  // An equal score ranks below the older row, so 10 would come ninth in a full table of eight and
  // does not qualify; 11 takes the last place from H.
  EXPECT_FALSE(table.qualifies(10));
  EXPECT_TRUE(table.qualifies(11));
  EXPECT_EQ(table.insert("NEW", 11, "METRONOME"), 7u);
  EXPECT_EQ(table.size(), 8u);
  EXPECT_EQ(table[6].name, "G");
  EXPECT_EQ(table[7], (Entry{"NEW", "METRONOME", 11}));
  EXPECT_EQ(Table::load_from(file).entries(), table.entries());
}

TEST_F(ScoresTest, NamesAreCleaned) {
  // Unwanted characters go first and the cut to ten comes after: the seventh name keeps its
  // letters A to K and then loses K, whereas cutting first would leave just ABCDE. Dropping tabs
  // and line feeds also keeps a name from splitting its row in the file. A name with nothing left
  // becomes ANON.
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"   ", "ANON"},
      {"", "ANON"},
      {"!!", "ANON"},
      {"  ACE 1  ", "ACE 1"},
      {"a\tb\nc", "abc"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJ"},
      {"A!B@C#D$E%F^G&H*I(J)K", "ABCDEFGHIJ"},
      {"\xc3\xa9t\xc3\xa9", "t"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_name(c.typed), c.stored) << '"' << c.typed << '"';
}

TEST_F(ScoresTest, AFileThatCannotBeWrittenKeepsTheOldTableAndTheMemoryCopy) {
  const fs::path file = dir / "scores";
  const std::string old = "40\tOLD\tRUSHER\n";
  write_file(file, old);
  Table table = Table::load_from(file);

  // A full disk: writes beyond a few bytes fail with EFBIG.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With the signal ignored, a write past the limit fails with EFBIG instead of ending the test
  // process.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Only the soft limit is lowered; the hard one stays, so the old value can be set again without
  // privilege.
  tiny.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  // Standard error goes to a pipe for the moment: the size limit would cut a capture file short too.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Text still buffered is flushed before descriptor 2 changes, so that it does not end up in the
  // pipe. The flush after insert likewise pushes the message into the pipe before the descriptor
  // is put back.
  fflush(stderr);
  const int saved_stderr = dup(2);
  dup2(pipe_fds[1], 2);
  const std::size_t row = table.insert("NEW", 99, "WIREWALKER");
  fflush(stderr);
  dup2(saved_stderr, 2);
  close(saved_stderr);
  // The dup2 above has already closed the other copy of the write end. With this one closed too,
  // the read below returns 0 if nothing was printed, instead of waiting forever.
  close(pipe_fds[1]);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  std::string err(256, '\0');
  // read gives -1 on failure, which would turn into a huge size when cast, so it is raised to 0
  // first.
  err.resize(static_cast<std::size_t>(std::max<ssize_t>(read(pipe_fds[0], err.data(), err.size()), 0)));
  close(pipe_fds[0]);

  EXPECT_EQ(row, 0u);
  EXPECT_EQ(table.size(), 2u) << "the table stays in memory";
  EXPECT_EQ(err, "Cannot save the scores: File too large\n");
  EXPECT_EQ(read_file(file), old) << "the old file must survive a failed save whole";
  EXPECT_EQ(names_in(dir, "scores"), std::vector<std::string>{}) << "no temporary file may be left behind";
}

TEST_F(ScoresTest, SaveFailuresPrintOneLine) {
  // The data directory is a plain file: the score directory cannot be made.
  write_file(dir / "blocked", "");
  Table blocked = Table::load_from(dir / "blocked" / "lumarel" / "scores");
  testing::internal::CaptureStderr();
  // The directory is made when saving, so the failure shows up here and not at the load above.
  blocked.insert("A", 5, "S");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot create the score directory: Not a directory\n");

  // The place of scores.bad is taken by a directory: the damaged row cannot be kept aside, so the file
  // that holds it is not replaced.
  const std::string damaged = "9\tOLD\tS\nnot a row\n";
  write_file(dir / "taken" / "scores", damaged);
  fs::create_directories(dir / "taken" / "scores.bad");
  // The report about the damaged row is taken out of the way, so the next capture holds only what
  // the save prints.
  testing::internal::CaptureStderr();
  Table taken = Table::load_from(dir / "taken" / "scores");
  testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  taken.insert("A", 5, "S");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot keep the unreadable rows of the score file aside: Is a directory\n");
  // Unchanged as a whole: the new score is missing too, because saving it would have lost the
  // damaged row.
  EXPECT_EQ(read_file(dir / "taken" / "scores"), damaged);
  EXPECT_EQ(names_in(dir / "taken", "scores"), std::vector<std::string>{"scores.bad"});
}

}  // namespace
}  // namespace scores
