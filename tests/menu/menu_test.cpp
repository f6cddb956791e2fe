#include "menu/menu.h"

#include <gtest/gtest.h>

#include "canvas/recording_canvas.h"
#include "hud/font.h"

namespace menu {
namespace {

using canvas::RecordingCanvas;
using canvas::TextOp;
using hud::Rgba;

class MenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RecordingCanvas fonts;
    ASSERT_TRUE(hud::load_font(fonts));
  }

  void draw(Screen screen, std::size_t selected = 0, float scale = 1.0f) {
    rec.clear();
    render(rec, {480, 360}, scale, screen, selected, settings);
  }

  // The drawn (not shadow) text op with exactly this text, or null.
  const TextOp* find(std::string_view t) const {
    for (const TextOp* op : rec.texts())
      if (op->text == t && op->paint.inner != Rgba{0, 0, 0, 160}.color()) return op;
    return nullptr;
  }

  RecordingCanvas rec;
  settings::Settings settings;
};

TEST_F(MenuTest, TitleItemsSitAtTheirRows) {
  draw(Screen::Title, 1, 1.0f);
  const char* labels[] = {"START RUN", "HOW TO PLAY", "SETTINGS", "QUIT"};
  const float ys[] = {-90, -50, -10, 30};
  for (int j = 0; j < 4; ++j) {
    const TextOp* op = find(labels[j]);
    ASSERT_NE(op, nullptr) << labels[j];
    EXPECT_FLOAT_EQ(op->y, ys[j]) << labels[j];
    EXPECT_FLOAT_EQ(op->x, -170.0f);
    EXPECT_EQ(op->paint.inner, (j == 1 ? Rgba{255, 210, 90, 255} : Rgba{190, 185, 210, 220}).color());
  }
  const TextOp* marker = find(">");
  ASSERT_NE(marker, nullptr);
  EXPECT_FLOAT_EQ(marker->y, -50.0f);
  EXPECT_FLOAT_EQ(marker->x, -194.0f);
  ASSERT_NE(find("LUMAREL"), nullptr);
  EXPECT_FLOAT_EQ(find("LUMAREL")->y, -240.0f);
  EXPECT_FLOAT_EQ(find("AN ALBUM IN THREE ACTS. THE MUSIC IS LISTENING.")->y, -178.0f);
  // Escape has nothing to go back to from the title: the footer does not offer it.
  ASSERT_NE(find("ARROWS TO SELECT   ENTER TO CONFIRM"), nullptr);
  EXPECT_FLOAT_EQ(find("ARROWS TO SELECT   ENTER TO CONFIRM")->y, 90.0f);
  EXPECT_EQ(find("ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK"), nullptr);
}

TEST_F(MenuTest, NothingWhilePlaying) {
  draw(Screen::Playing);
  EXPECT_TRUE(rec.ops().empty());
}

TEST_F(MenuTest, SettingsShowPercentagesSlidersAndToggle) {
  settings.music_volume = 0.25f;
  settings.fullscreen = true;
  draw(Screen::Settings, 0);
  // Six items, F = -160: MUSIC row at -130.
  const TextOp* pct = find("25%");
  ASSERT_NE(pct, nullptr);
  EXPECT_FLOAT_EQ(pct->y, -130.0f);
  EXPECT_EQ(pct->style.align, canvas::Align::Right);
  EXPECT_NE(find("100%"), nullptr);  // screen shake
  EXPECT_NE(find("ON"), nullptr);
  ASSERT_NE(find("AUTO"), nullptr) << "RENDER SCALE";
  EXPECT_FLOAT_EQ(find("AUTO")->y, 30.0f);
  EXPECT_NE(find("SETTINGS"), nullptr);
  EXPECT_FLOAT_EQ(find("SETTINGS")->y, -230.0f);

  // The music slider's fill: a quarter of 120 units, in the selected colour, at (4, row + 7).
  bool found = false;
  for (const auto* f : rec.fills()) {
    if (f->paint.inner != Rgba{255, 210, 90, 255}.color()) continue;
    const auto c = f->path.coords();
    ASSERT_GE(c.size(), 6u);
    EXPECT_FLOAT_EQ(c[0], 4.0f);
    EXPECT_FLOAT_EQ(c[1], -123.0f);
    EXPECT_FLOAT_EQ(c[2] - c[0], 30.0f);
    found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(MenuTest, AFullSliderShowsAHundredPercent) {
  settings.music_volume = 1.0f;
  draw(Screen::Settings);
  EXPECT_NE(find("100%"), nullptr);
}

TEST_F(MenuTest, HowToPlayPage) {
  draw(Screen::HowToPlay, 0);
  const TextOp* heading = find("HOW TO PLAY");
  ASSERT_NE(heading, nullptr);
  EXPECT_FLOAT_EQ(heading->y, -200.0f);
  const TextOp* kill = find("KILL and the song hardens - it turns into the RUSH.");
  ASSERT_NE(kill, nullptr);
  EXPECT_FLOAT_EQ(kill->y, -80.0f);
  EXPECT_EQ(kill->paint.inner, (Rgba{255, 140, 70, 255}.color()));
  EXPECT_FLOAT_EQ(find("BACK")->y, 140.0f);
  EXPECT_FLOAT_EQ(find("ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK")->y, 200.0f);
  ASSERT_NE(find("MOVE: WASD / ARROWS      FIRE: SPACE      FOCUS (SLOW): SHIFT"), nullptr);
}

TEST_F(MenuTest, BackdropCoversThePlayfieldAtScale) {
  draw(Screen::Paused, 0, 1.5f);
  ASSERT_FALSE(rec.fills().empty());
  const auto* backdrop = rec.fills().front();
  EXPECT_EQ(backdrop->paint.inner, (Rgba{0, 0, 8, 170}.color()));
  const auto c = backdrop->path.coords();
  EXPECT_FLOAT_EQ(c[0], -720.0f);
  EXPECT_FLOAT_EQ(c[1], -540.0f);
  EXPECT_FLOAT_EQ(find("PAUSED")->y, -190.0f * 1.5f);  // F - 70 with F = -120
  EXPECT_FLOAT_EQ(find("QUIT TO TITLE")->style.size, 30.0f);
}

}  // namespace
}  // namespace menu
