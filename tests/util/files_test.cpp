// The user's files against real files in a temporary directory: what stands in a file's place is read
// only when it is a regular file, and never waited on; a save cleans up after saves that were killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "util/files.h"

#include "../support/files.h"
#include "../support/temp_dir_test.h"

namespace util {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumarel::testing::read_file;
using lumarel::testing::write_file;

class FilesTest : public lumarel::testing::TempDirTest {
 protected:
  std::vector<std::string> names() const { return names_in(dir); }
};

TEST_F(FilesTest, OnlyARegularFileIsReadAndNothingInItsPlaceIsWaitedOn) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directories(dir / "directory");
  fs::create_symlink(dir / "loop", dir / "loop");
  write_file(dir / "plain", "");
  const struct {
    const char* name;
    ReadError::Kind kind;
    const char* reason;
  } cases[] = {
      {"fifo", ReadError::Kind::NotRegular, "not a regular file"},  // no writer: open or read would wait
      {"zero", ReadError::Kind::NotRegular, "not a regular file"},  // endless: memory would run out
      {"directory", ReadError::Kind::NotRegular, "Is a directory"},
      {"loop", ReadError::Kind::System, "Too many levels of symbolic links"},
      {"missing", ReadError::Kind::Missing, "No such file or directory"},
      {"plain/below", ReadError::Kind::Missing, "Not a directory"},  // a file where a directory should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In a child: were it to wait on the FIFO, the test fails after a while instead of hanging.
    const auto kind = lumarel::testing::exit_code_within(5s, [&] {
      auto read = read_regular_file(dir / c.name, 1024);
      return read ? 100 : static_cast<int>(read.error().kind);
    });
    ASSERT_TRUE(kind.has_value()) << "reading did not end";
    EXPECT_EQ(*kind, static_cast<int>(c.kind));
    auto read = read_regular_file(dir / c.name, 1024);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().reason, c.reason);
  }
}

TEST_F(FilesTest, ReadsAtMostTheBoundAndSaysWhetherThatIsTheWholeFile) {
  write_file(dir / "ten", "0123456789");
  const struct {
    std::size_t bound;
    std::string text;
    bool whole;
  } cases[] = {
      {4, "0123", false}, {9, "012345678", false}, {10, "0123456789", true}, {64, "0123456789", true}};
  for (const auto& c : cases) {
    auto read = read_regular_file(dir / "ten", c.bound);
    ASSERT_TRUE(read) << c.bound;
    EXPECT_EQ(read->text, c.text) << c.bound;
    EXPECT_EQ(read->whole, c.whole) << c.bound;
  }
}

TEST_F(FilesTest, ASaveRemovesTemporariesLeftByKilledSavesAndNothingElse) {
  const fs::path file = dir / "scores";
  write_file(file, "old\n");
  // Left by saves that were killed: nobody holds them.
  write_file(dir / "scores.tmp-Ab12Cd", "half a");
  write_file(dir / "scores.tmp-000000", "");
  // A save under way in another process holds its temporary file locked.
  write_file(dir / "scores.tmp-InWork", "being written");
  const int writing = ::open((dir / "scores.tmp-InWork").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writing, 0);
  ASSERT_EQ(::flock(writing, LOCK_EX), 0);
  // Not ours, or not a file.
  write_file(dir / "scores.tmp-short", "");
  write_file(dir / "scores.tmp-Ab12Cd.keep", "");
  write_file(dir / "settings.tmp-Ab12Cd", "");
  write_file(dir / "elsewhere", "kept");
  fs::create_symlink(dir / "elsewhere", dir / "scores.tmp-Link01");
  fs::create_directories(dir / "scores.tmp-Dir001");

  ASSERT_TRUE(replace_file(file, "new\n"));
  ::close(writing);
  EXPECT_EQ(read_file(file), "new\n");
  EXPECT_EQ(read_file(dir / "elsewhere"), "kept");
  EXPECT_EQ(names(), (std::vector<std::string>{"elsewhere", "scores", "scores.tmp-Ab12Cd.keep",
                                               "scores.tmp-Dir001", "scores.tmp-InWork", "scores.tmp-Link01",
                                               "scores.tmp-short", "settings.tmp-Ab12Cd"}));
}

TEST_F(FilesTest, AppendingNeverWaitsOnWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const auto code =
      lumarel::testing::exit_code_within(5s, [&] { return append_file(dir / "fifo", "x\n") ? 0 : 1; });
  EXPECT_EQ(code, std::optional<int>(1)) << "a FIFO with no reader must fail at once";
  ASSERT_TRUE(append_file(dir / "kept", "one\n"));
  ASSERT_TRUE(append_file(dir / "kept", "two\n"));
  EXPECT_EQ(read_file(dir / "kept"), "one\ntwo\n");
}

TEST(Printable, EscapesWhatWouldGarbleATerminal) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"caf\xc3\xa9 \xe2\x99\xaa", "caf\xc3\xa9 \xe2\x99\xaa"},  // UTF-8 stays as it is
      {"\x1b[2J", "\\x1b[2J"},                                   // an escape sequence is shown, not run
      {"a\tb\rc\x7f", "a\\x09b\\x0dc\\x7f"},
      {"\xff\xfe", "\\xff\\xfe"},           // not UTF-8
      {"\xc3", "\\xc3"},                    // a sequence cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.shown;
  EXPECT_EQ(printable(std::string(300, 'x'), 8), "xxxxxxxx...");
  EXPECT_EQ(printable("\xc3\xa9\xc3\xa9", 3), "\xc3\xa9\\xc3...") << "a character cut by the bound is a byte";
}

}  // namespace
}  // namespace util
