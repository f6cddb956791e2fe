// The menu model: the rows of each screen, their labels, and how a setting moves one step.
#include "menu/model/model.h"

#include <gtest/gtest.h>

#include <vector>

namespace menu {
namespace {

TEST(MenuModel, RowsOfEachScreen) {
  using enum Item;
  // Copies the range that items returns into a vector, so that it can be compared as a whole,
  // order included, with a literal list.
  auto rows = [](Screen screen) {
    auto r = items(screen);
    return std::vector<Item>(r.begin(), r.end());
  };
  EXPECT_EQ(rows(Screen::Title), (std::vector{StartRun, HowToPlay, Settings, Quit}));
  EXPECT_EQ(rows(Screen::Paused), (std::vector{Resume, HowToPlay, Settings, QuitToTitle}));
  EXPECT_EQ(rows(Screen::Settings),
            (std::vector{Music, Effects, ScreenShake, Fullscreen, RenderScale, ReduceFlashing, Assist,
                         AudioOffset, Calibrate, Controls, Back}));
  EXPECT_EQ(rows(Screen::HowToPlay), (std::vector{Back}));
  EXPECT_EQ(rows(Screen::ConfirmQuit), (std::vector{KeepPlaying, AbandonRun}));
  // Thirteen rows and then BACK. Only the count, the first label and the last row are pinned down
  // here.
  EXPECT_EQ(rows(Screen::Controls).size(), 14u);
  EXPECT_EQ(label(rows(Screen::Controls).front()), "MOVE UP");
  EXPECT_EQ(rows(Screen::Controls).back(), Back);
  EXPECT_TRUE(rows(Screen::Calibrate).empty()) << "CALIBRATE takes taps, not rows";
  EXPECT_TRUE(rows(Screen::Playing).empty());
  EXPECT_EQ(label(QuitToTitle), "QUIT TO TITLE");
  EXPECT_EQ(label(static_cast<Item>(200)), "") << "an id beyond the items has no label";
}

TEST(MenuModel, AdjustClampsAndToggles) {
  settings::Settings s;
  // One step up from 0.95 would pass 1, so it is held there, and the second call starts at the
  // limit and must not move.
  s.music_volume = 0.95f;
  adjust(Item::Music, s, +1);
  EXPECT_FLOAT_EQ(s.music_volume, 1.0f);
  adjust(Item::Music, s, +1);
  EXPECT_FLOAT_EQ(s.music_volume, 1.0f);

  s.effects_volume = 0.05f;
  adjust(Item::Effects, s, -1);
  EXPECT_FLOAT_EQ(s.effects_volume, 0.0f);
  // Screen shake has not been touched, so it starts from its default of 1, and one step down gives
  // 0.9.
  adjust(Item::ScreenShake, s, -1);
  EXPECT_FLOAT_EQ(s.screen_shake, 0.9f);
  EXPECT_FLOAT_EQ(slider_value(Item::ScreenShake, s), 0.9f);
  adjust(Item::Fullscreen, s, -1);
  EXPECT_TRUE(s.fullscreen) << "a toggle ignores the direction";
  adjust(Item::Fullscreen, s, +1);
  EXPECT_FALSE(s.fullscreen);
  // RENDER SCALE steps through AUTO, 100, 75, 50 and wraps both ways.
  using settings::RenderScale;
  // Starting from the default AUTO, the fourth step forward wraps from Half back to AUTO. The
  // single step back after the loop then wraps the other way, from AUTO to Half.
  for (RenderScale want :
       {RenderScale::Full, RenderScale::ThreeQuarters, RenderScale::Half, RenderScale::Auto}) {
    adjust(Item::RenderScale, s, +1);
    EXPECT_EQ(s.render_scale, want);
  }
  adjust(Item::RenderScale, s, -1);
  EXPECT_EQ(s.render_scale, RenderScale::Half);
  adjust(Item::RenderScale, s, +1);

  // The whole struct is compared with this copy, so a change to any field that its == covers would
  // show.
  const settings::Settings before = s;
  for (Item item : {Item::Back, Item::StartRun, Item::Quit}) adjust(item, s, +1);
  EXPECT_EQ(s, before) << "items that are not settings change nothing";
}

}  // namespace
}  // namespace menu
