/*
 * Checks that a util::Result tells success from failure and hands back what it holds, including
 * void, move-only values and one type on both sides.
 */
#include "util/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

util::Result<int, std::string> parse_digit(char c) {
  if (c < '0' || c > '9') return util::fail(std::string("not a digit: '") + c + "'");
  return c - '0';
}

TEST(Result, HoldsEitherValueOrError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not a digit: 'x'");
}

TEST(Result, SameTypeOnBothSidesAndMoveOnlyValues) {
  // With std::string on both sides the type alone can't say which is meant; util::fail marks it as
  // the error.
  util::Result<std::string, std::string> err = util::fail(std::string("e"));
  EXPECT_FALSE(err.ok());
  util::Result<std::unique_ptr<int>, std::string> owned = std::make_unique<int>(3);
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);
  util::Result<void, std::string> nothing;
  EXPECT_TRUE(nothing);
  util::Result<void, std::string> failed = util::fail("broken");
  EXPECT_EQ(failed.error(), "broken");
}

}  // namespace
