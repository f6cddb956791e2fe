// Before (or without) the HUD font, text is skipped and the shapes are still drawn. A process of its
// own: the font cell is process-wide and write-once.

#include <gtest/gtest.h>

#include "canvas/recording_canvas.h"
#include "hud/hud.h"
#include "menu/menu.h"

namespace hud {
namespace {

TEST(WithoutFont, TextIsSkippedAndShapesStay) {
  ASSERT_FALSE(font().has_value());
  canvas::RecordingCanvas rec;
  State st;
  st.lives = 2;
  st.phase = Phase::GameOver;
  render(rec, {480, 360}, 1.0f, st);
  EXPECT_TRUE(rec.texts().empty());
  EXPECT_FALSE(rec.fills().empty());

  rec.clear();
  menu::render(rec, {480, 360}, 1.0f, menu::Screen::Settings, 0, settings::Settings{});
  EXPECT_TRUE(rec.texts().empty());
  EXPECT_FALSE(rec.fills().empty());  // backdrop and sliders
}

TEST(WithoutFont, TheFirstRegistrationIsKept) {
  canvas::RecordingCanvas first, second;
  ASSERT_TRUE(load_font(first));
  const auto id = font();
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(load_font(second));
  EXPECT_EQ(font(), id);
}

}  // namespace
}  // namespace hud
