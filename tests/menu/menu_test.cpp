/*
 * Renders menu screens into a recording canvas and checks what was drawn: the position, colour,
 * size and alignment of texts and the shapes filled behind them. A test first changes the settings
 * or builds a View, then calls draw, then queries the recording. Each draw clears the recorder
 * before rendering, so a query sees the latest screen alone, and pointers to recorded operations
 * should be used before the next draw. Texts are looked up by their exact content, while shapes
 * are read from the fills in the order they were drawn.
 */
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/recording_canvas.h"
#include "hud/font.h"

namespace menu {
namespace {

using canvas::RecordingCanvas;
using canvas::TextOp;
using hud::Rgba;

class MenuTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, through a canvas that is gone when it returns.
  // The rec that the tests draw on is a different canvas and gets no load_font call of its own.
  static void SetUpTestSuite() {
    RecordingCanvas fonts;
    ASSERT_TRUE(hud::load_font(fonts));
  }

  // The settings come from the fixture rather than from an argument, so a test must change them
  // before this call. The defaults select the first row, at scale 1, with a default View.
  void draw(Screen screen, std::size_t selected = 0, float scale = 1.0f, const View& view = {}) {
    rec.clear();
    render(rec, {480, 360}, scale, screen, selected, settings, view);
  }

  // The drawn (not shadow) text op with exactly this text, or null.
  const TextOp* find(std::string_view t) const {
    // A text can be recorded twice, once as its shadow in black at alpha 160, and comparing
    // colours skips that copy. The first match wins, so when rows share a text such as "100%" the
    // result does not tell which row it came from.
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
  // Rows are 40 units apart and the first is at -90, so row j is at -90 + 40 * j.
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
  // The marker shares the y of selected row 1 and stands 24 units left of the labels: -170 - 24 =
  // -194.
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
  settings.audio_offset_ms = 40;
  settings.assist = true;
  draw(Screen::Settings, 0);
  // Eleven rows, F = -260: MUSIC row at -230, RENDER SCALE at -70.
  const TextOp* pct = find("25%");
  ASSERT_NE(pct, nullptr);
  EXPECT_FLOAT_EQ(pct->y, -230.0f);
  EXPECT_EQ(pct->style.align, canvas::Align::Right);
  EXPECT_NE(find("100%"), nullptr);  // screen shake
  EXPECT_NE(find("ON"), nullptr);
  EXPECT_NE(find("+40 MS"), nullptr);
  ASSERT_NE(find("AUTO"), nullptr) << "RENDER SCALE";
  // RENDER SCALE is the fifth row, so with 40 units per row it is at -230 + 4 * 40 = -70. AUTO is
  // the default, as the test leaves render_scale alone.
  EXPECT_FLOAT_EQ(find("AUTO")->y, -70.0f);
  EXPECT_NE(find("SETTINGS"), nullptr);
  EXPECT_FLOAT_EQ(find("SETTINGS")->y, -330.0f);
  EXPECT_NE(find("ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK"), nullptr);
  EXPECT_LT(find("ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK")->y, 360.0f - 14) << "on screen";

  // The music slider's fill: a quarter of 120 units, in the selected colour, at (4, row + 7).
  bool found = false;
  // Each fill in the selected colour has to be the slider's, so another shape in that colour would
  // fail here. The coordinates alternate x and y, which makes c[2] - c[0] the width of the first
  // edge: 0.25 * 120 = 30.
  for (const auto* f : rec.fills()) {
    if (f->paint.inner != Rgba{255, 210, 90, 255}.color()) continue;
    const auto c = f->path.coords();
    ASSERT_GE(c.size(), 6u);
    EXPECT_FLOAT_EQ(c[0], 4.0f);
    EXPECT_FLOAT_EQ(c[1], -223.0f);
    EXPECT_FLOAT_EQ(c[2] - c[0], 30.0f);
    found = true;
  }
  // Without this the loop would pass even if no fill had the selected colour.
  EXPECT_TRUE(found);
}

TEST_F(MenuTest, AFullSliderShowsAHundredPercent) {
  settings.music_volume = 1.0f;
  draw(Screen::Settings);
  EXPECT_NE(find("100%"), nullptr);
}

TEST_F(MenuTest, HowToPlayPageListsTheControlsItIsGiven) {
  View view;
  view.controls = {"MOVE: W A S D / ARROWS", "PAUSE: ESC / P      VOLUME: + / -      FULLSCREEN: F11"};
  // The footer is put together from these three names, where the settings screen, drawn with a
  // default View, shows ARROWS, ENTER and ESC.
  view.select = "D-PAD";
  view.confirm = "A";
  view.back = "START";
  draw(Screen::HowToPlay, 0, 1.0f, view);
  const TextOp* kill = find("KILL and the song hardens - it turns into the RUSH.");
  ASSERT_NE(kill, nullptr);
  EXPECT_EQ(kill->paint.inner, (Rgba{255, 140, 70, 255}.color()));
  const TextOp* first = find("MOVE: W A S D / ARROWS");
  const TextOp* second = find("PAUSE: ESC / P      VOLUME: + / -      FULLSCREEN: F11");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const TextOp* back = find("BACK");
  const TextOp* footer = find("D-PAD TO SELECT   A TO CONFIRM   START TO GO BACK");
  ASSERT_NE(footer, nullptr);
  // Top to bottom without overlapping: the help, the controls, BACK, the footer, all on the playfield.
  EXPECT_GT(first->y, kill->y);
  // These are minimum gaps, not exact positions: the layout may move as long as each line starts
  // at least 14 units below the one before, and the footer 20 below BACK.
  EXPECT_GE(second->y, first->y + 14);
  EXPECT_GE(back->y, second->y + 14);
  EXPECT_GE(footer->y, back->y + 20);
  EXPECT_LE(footer->y + 14, 360.0f);
}

TEST_F(MenuTest, BackdropCoversThePlayfieldAtScale) {
  draw(Screen::Paused, 0, 1.5f);
  ASSERT_FALSE(rec.fills().empty());
  // The backdrop has to be the first fill, or it would cover what was drawn before it. The origin
  // is the centre of the playfield, so at scale 1.5 its corner is at -480 * 1.5 = -720 and -360 *
  // 1.5 = -540.
  const auto* backdrop = rec.fills().front();
  EXPECT_EQ(backdrop->paint.inner, (Rgba{0, 0, 8, 170}.color()));
  const auto c = backdrop->path.coords();
  EXPECT_FLOAT_EQ(c[0], -720.0f);
  EXPECT_FLOAT_EQ(c[1], -540.0f);
  EXPECT_FLOAT_EQ(find("PAUSED")->y, -190.0f * 1.5f);  // F - 70 with F = -120
  EXPECT_FLOAT_EQ(find("QUIT TO TITLE")->style.size, 30.0f);
}

// Every screen's text sits on an opaque panel: nothing of the run behind it shows through a letter.
TEST_F(MenuTest, EveryScreenDrawsItsTextOnAnOpaquePanel) {
  // Playing is left out because it draws nothing. The controls and the message are given to each
  // screen, so wherever one shows them they go through the same bounds checks.
  for (Screen screen : {Screen::Title, Screen::Paused, Screen::Settings, Screen::HowToPlay, Screen::Controls,
                        Screen::Calibrate, Screen::ConfirmQuit}) {
    View view;
    view.controls = {"MOVE: W A S D / ARROWS"};
    view.message = "J WAS ON FIRE: SWAPPED";
    draw(screen, 0, 1.0f, view);
    ASSERT_GE(rec.fills().size(), 2u);
    // Fill 0 is the backdrop and fill 1 the panel, hence the check for at least two fills.
    const auto* panel = rec.fills()[1];
    ASSERT_EQ(panel->paint.inner.a, 1.0f) << "screen " << int(screen);
    const auto c = panel->path.coords();  // a rectangle: x, y of its corners
    float left = c[0], top = c[1], right = c[0], bottom = c[1];
    // Taking the extremes of all the points gives the bounding box whatever corner the path starts
    // from and whichever way it runs.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
      left = std::min(left, c[i]), right = std::max(right, c[i]);
      top = std::min(top, c[i + 1]), bottom = std::max(bottom, c[i + 1]);
    }
    EXPECT_GE(top, -360.0f);
    EXPECT_LE(bottom, 360.0f);
    // The shadows are not filtered out here, so they must fit inside the panel too.
    for (const TextOp* t : rec.texts()) {
      EXPECT_GE(t->y, top) << t->text;
      EXPECT_LE(t->y + t->style.size, bottom) << t->text;
      if (t->style.align == canvas::Align::Left) {
        EXPECT_GE(t->x, left) << t->text;
      }
      // A centred text is anchored at its middle, so this checks the anchor and not the width of
      // the text.
      if (t->style.align == canvas::Align::Center) {
        EXPECT_TRUE(t->x >= left && t->x <= right) << t->text;
      }
    }
  }
}

}  // namespace
}  // namespace menu
