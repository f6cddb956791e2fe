/*
 * Writes a tiny image into a temporary directory and checks the file's signature, then expects
 * errors for an absent directory and a wrongly sized pixel buffer.
 */
#include "canvas/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/files.h"

namespace canvas {
namespace {

TEST(WritePng, WritesAPngFileAndReportsBadPaths) {
  const auto dir = lumarel::testing::make_temp_dir("lumarel-canvas-png");
  ASSERT_FALSE(dir.empty());
  Image image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 200)};
  const auto path = (dir / "shot.png").string();
  auto written = write_png(image, path);
  ASSERT_TRUE(written.ok()) << written.error().message();
  std::ifstream in(path, std::ios::binary);
  char signature[8] = {};
  in.read(signature, 8);
  // The letters follow a non-ASCII first byte; after a short read the zeroed buffer fails the
  // comparison.
  EXPECT_EQ(std::string(signature + 1, 3), "PNG");
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  auto missing = write_png(image, (dir / "no" / "such" / "dir.png").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message().find("could not write '"), std::string::npos)
      << missing.error().message();

  // 4 x 4 pixels at four bytes each need 64 bytes, but the buffer is empty.
  auto mismatched = write_png(Image{4, 4, {}}, (dir / "bad.png").string());
  EXPECT_FALSE(mismatched.ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace canvas
