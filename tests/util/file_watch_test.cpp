// The file watch on real files in a temporary directory, changed the ways editors change them.
#include "util/file_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "../support/tool_run.h"

namespace {

using namespace std::chrono_literals;

class FileWatchTest : public lumarel::testing::TempDirTest {};

TEST_F(FileWatchTest, SeesWritesRenamesAndDeletesOfTheWatchedFilesOnly) {
  const std::filesystem::path song = write("song.track", "one");
  const std::filesystem::path palette = write("sounds.track", "two");
  write("other.track", "three");
  auto watch = util::FileWatch::open({song, palette});
  ASSERT_TRUE(watch.ok()) << watch.error();
  EXPECT_TRUE(watch->changed().empty());
  EXPECT_FALSE(watch->wait(20ms));

  write("other.track", "not watched");
  EXPECT_FALSE(watch->wait(50ms));
  EXPECT_TRUE(watch->changed().empty());

  // Written in place, twice: one change.
  write("song.track", "edited");
  write("song.track", "edited again");
  ASSERT_TRUE(watch->wait(2s));
  EXPECT_EQ(watch->changed(), (std::vector<std::filesystem::path>{song}));
  EXPECT_TRUE(watch->changed().empty());

  // Saved as most editors save: a new file renamed over the old one.
  write("sounds.track.tmp", "saved");
  ASSERT_EQ(std::rename((dir / "sounds.track.tmp").c_str(), palette.c_str()), 0);
  ASSERT_TRUE(watch->wait(2s));
  EXPECT_EQ(watch->changed(), (std::vector<std::filesystem::path>{palette}));

  std::filesystem::remove(song);
  ASSERT_TRUE(watch->wait(2s));
  EXPECT_EQ(watch->changed(), (std::vector<std::filesystem::path>{song}));
}

TEST_F(FileWatchTest, AFolderThatIsNotThereIsToldByName) {
  auto watch = util::FileWatch::open({dir / "missing" / "song.track"});
  ASSERT_FALSE(watch.ok());
  EXPECT_EQ(watch.error(), (dir / "missing").string() + ": No such file or directory");
}

}  // namespace
