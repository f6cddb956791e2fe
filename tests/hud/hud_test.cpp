#include "hud/hud.h"

#include <gtest/gtest.h>

#include "canvas/recording_canvas.h"
#include "text_boxes.h"

namespace hud {
namespace {

using canvas::RecordingCanvas;
using canvas::TextOp;

class HudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RecordingCanvas fonts;
    ASSERT_TRUE(load_font(fonts));
  }

  // The drawn (not shadow) text ops whose text equals `t`.
  static std::vector<const TextOp*> find(const RecordingCanvas& rec, std::string_view t) {
    std::vector<const TextOp*> out;
    for (const TextOp* op : rec.texts())
      if (op->text == t && op->paint.inner != Rgba{0, 0, 0, 160}.color()) out.push_back(op);
    return out;
  }
  static bool has(const RecordingCanvas& rec, std::string_view t) { return !find(rec, t).empty(); }

  void draw(const State& st, float scale = 1.0f) {
    rec.clear();
    render(rec, {480, 360}, scale, st);
  }

  RecordingCanvas rec;
};

TEST_F(HudTest, ScoreBestAndMultiplier) {
  State st;
  st.score = 1234;
  st.best = 1000;
  st.multiplier = 1;
  draw(st);
  EXPECT_TRUE(has(rec, "1234"));
  EXPECT_TRUE(has(rec, "BEST 1234"));
  for (const TextOp* op : rec.texts()) EXPECT_NE(op->text.front(), 'x') << op->text;

  st.score = 10;
  st.multiplier = 3;
  draw(st);
  EXPECT_TRUE(has(rec, "BEST 1000"));
  auto x3 = find(rec, "x3");
  ASSERT_EQ(x3.size(), 1u);
  // Top-left coordinates (204, 38) land at (-276, -322) around the centre.
  EXPECT_FLOAT_EQ(x3[0]->x, -276.0f);
  EXPECT_FLOAT_EQ(x3[0]->y, -322.0f);
}

TEST_F(HudTest, TextHasAShadowTwoUnitsDownRightAndScales) {
  State st;
  st.score = 7;
  draw(st, 1.5f);
  const auto texts = rec.texts();
  ASSERT_GE(texts.size(), 2u);
  const TextOp& shadow = *texts[0];
  const TextOp& line = *texts[1];
  EXPECT_EQ(shadow.text, "7");
  EXPECT_EQ(shadow.paint.inner, (Rgba{0, 0, 0, 160}.color()));
  EXPECT_FLOAT_EQ(line.x, (24 - 480) * 1.5f);
  EXPECT_FLOAT_EQ(line.y, (24 - 360) * 1.5f);
  EXPECT_FLOAT_EQ(shadow.x, line.x + 3.0f);
  EXPECT_FLOAT_EQ(shadow.y, line.y + 3.0f);
  EXPECT_FLOAT_EQ(line.style.size, 34 * 1.5f);
  EXPECT_EQ(line.style.align, canvas::Align::Left);
}

TEST_F(HudTest, RouteNamesLightAtTheirThresholds) {
  State st;
  st.holding_fire = 0.95f;  // >= 0.9
  st.grazing = 0.5f;        // exactly at the WIRE threshold
  draw(st);
  auto alpha_of = [&](std::string_view name) { return find(rec, name).at(0)->paint.inner.a; };
  EXPECT_FLOAT_EQ(alpha_of("BRIDGE"), 1.0f);
  EXPECT_FLOAT_EQ(alpha_of("WIRE"), 1.0f);
  EXPECT_FLOAT_EQ(alpha_of("RUSH"), 102.0f / 255.0f);
}

TEST_F(HudTest, PowerLivesAndMixerAreBatched) {
  State st;
  st.lives = 4;
  st.power = 3;
  st.layer_levels = {0.1f, 0.5f, 0.0f};
  draw(st);
  EXPECT_TRUE(has(rec, "POWER MAX"));
  // One fill for the four life discs.
  const auto life = Rgba{80, 220, 240, 230}.color();
  int life_fills = 0;
  for (const auto* f : rec.fills()) {
    if (f->paint.inner == life) {
      ++life_fills;
      EXPECT_EQ(f->path.verbs().size(), 4u);
    }
  }
  EXPECT_EQ(life_fills, 1);
  // Without an unlit pip, only the lit colour is filled.
  int unlit = 0;
  for (const auto* f : rec.fills()) unlit += f->paint.inner == Rgba{70, 70, 90, 180}.color();
  EXPECT_EQ(unlit, 0);

  st.power = 1;
  st.power_needed = 120;
  draw(st);
  EXPECT_TRUE(has(rec, "POWER IN 120"));
}

TEST_F(HudTest, TitleCardRisesAndFades) {
  State st;
  st.title_card = TitleCard{"RUSH", "BECAUSE YOU KEPT KILLING", 1.5f};
  draw(st);
  auto title = find(rec, "RUSH");
  // The meter's route label also reads RUSH; the card is the centred one.
  const TextOp* card = nullptr;
  for (const TextOp* op : title)
    if (op->style.align == canvas::Align::Center) card = op;
  ASSERT_NE(card, nullptr);
  EXPECT_FLOAT_EQ(card->y, 300 - 18 - 360);
  EXPECT_NEAR(card->paint.inner.a, 127.0f / 255.0f, 1e-6);
  auto reason = find(rec, "BECAUSE YOU KEPT KILLING");
  ASSERT_EQ(reason.size(), 1u);
  EXPECT_FLOAT_EQ(reason[0]->y, card->y + 54.4f);
}

TEST_F(HudTest, GlitchedNarrationIsDrawnThreeTimesLarger) {
  State st;
  st.pulse = 1.0f;
  st.narration = Narration{"SO YOU DO HAVE A VOICE.", true};
  draw(st);
  auto lines = find(rec, "SO YOU DO HAVE A VOICE.");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_FLOAT_EQ(lines[0]->x, -2.5f);
  EXPECT_FLOAT_EQ(lines[1]->x, 2.5f);
  EXPECT_FLOAT_EQ(lines[2]->x, 0.0f);
  EXPECT_FLOAT_EQ(lines[2]->style.size, 18.4f + 0.96f);
  EXPECT_EQ(lines[2]->paint.inner, (Rgba{230, 90, 110, 255}.color()));
}

TEST_F(HudTest, RankedTalliesDropZerosAndKeepTieOrder) {
  auto r = ranked({{"RUSH", 2}, {"WIRE", 3}, {"BRIDGE", 2}});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].name, "WIRE");
  EXPECT_EQ(r[1].name, "RUSH");
  EXPECT_EQ(r[2].name, "BRIDGE");
  r = ranked({{"RUSH", 0}, {"WIRE", 1}, {"BRIDGE", 1}});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "WIRE");
}

TEST_F(HudTest, EndScreenListsAndNameEntry) {
  State st;
  st.phase = Phase::GameOver;
  st.score = 900;
  st.style = "RUSHER";
  st.phases = {{"VERSE", 2}};
  st.quiet_route_opened = false;
  st.name_entry = "ADA";
  st.pulse = 0.5f;
  draw(st);
  EXPECT_TRUE(has(rec, "GAME OVER"));
  EXPECT_TRUE(has(rec, "Every warning was right. You were never here to visit."));
  EXPECT_TRUE(has(rec, "SCORE 900"));
  EXPECT_TRUE(has(rec, "HIGH SCORES"));  // shown while a name is being entered, even with no rows
  EXPECT_TRUE(has(rec, "PHASES"));
  EXPECT_FALSE(has(rec, "ROUTES"));
  // The lists start at 268: PHASES heading, +20 row, +22 +6 => 316, below the empty table (294); the
  // quieter-route hint at 330, then the name line at 356.
  auto hint = find(rec, "A quieter route never opened. Try holding your fire.");
  ASSERT_EQ(hint.size(), 1u);
  EXPECT_FLOAT_EQ(hint[0]->y, 330 - 360);
  auto name = find(rec, "NAME ADA_");
  ASSERT_EQ(name.size(), 1u);
  EXPECT_FLOAT_EQ(name[0]->y, 356 - 360);
  EXPECT_TRUE(has(rec, "TYPE YOUR NAME, ENTER TO SAVE, ESC TO SKIP"));
  EXPECT_FALSE(has(rec, "FIRE TO RESTART   ESC FOR THE TITLE"));

  st.phase = Phase::RunComplete;
  st.name_entry.reset();
  st.quiet_route_opened = true;
  st.pulse = 0.2f;
  st.style = "BALANCED";
  st.table = {{"ADA", 900}, {"BOB", 100}};
  st.highlight = 0;
  draw(st);
  EXPECT_TRUE(has(rec, "RUN COMPLETE"));
  EXPECT_TRUE(has(rec, "It never worked out what you were."));
  EXPECT_FALSE(has(rec, "A quieter route never opened. Try holding your fire."));
  EXPECT_TRUE(has(rec, "FIRE TO RESTART   ESC FOR THE TITLE"));
  auto first = find(rec, "1. ADA");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->paint.inner, (Rgba{255, 210, 90, 255}.color()));
  EXPECT_EQ(find(rec, "2. BOB").at(0)->paint.inner, (Rgba{190, 190, 215, 220}.color()));
}

// The fullest end screens there are: eight rows of the widest names and scores, both lists at their
// longest, every style line, the quieter-route hint, and the name entry or the restart prompt; also the
// table alone and the lists alone. No two lines may touch, at 960 x 720 and on a wide window.
TEST_F(HudTest, EndScreenLinesNeverOverlap) {
  struct Window {
    int width, height;
  };
  for (const Window window : {Window{960, 720}, Window{1920, 1080}}) {
    const float s = std::min(window.width / 960.0f, window.height / 720.0f);
    for (const char* style : {"RUSHER", "WIREWALKER", "PACIFIST", "METRONOME", "BALANCED"}) {
      for (int shape = 0; shape < 4; ++shape) {
        State st;
        st.phase = shape % 2 == 0 ? Phase::RunComplete : Phase::GameOver;
        st.style = style;
        st.score = 4294967295u;
        st.pulse = 1.0f;
        if (shape != 3) {
          for (int i = 0; i < 8; ++i) st.table.push_back({"WWWWWWWWWW", 4294967295u});
          st.highlight = 7;
        }
        if (shape != 2) {
          st.phases = {{"VERSE", 99}, {"BOSS", 99}};
          st.routes = {{"BRIDGE", 99}, {"RUSH", 99}, {"WIRE", 99}};
        }
        if (shape == 0) st.name_entry = "WWWWWWWWWW";

        rec.clear();
        rec.begin_frame(window.width, window.height);
        render_end_screen(rec, {480, 360}, s, st);
        const auto boxes = testing::text_boxes(rec, s);
        ASSERT_GE(boxes.size(), 10u);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
          const auto& a = boxes[i];
          // Inside the playfield, and above the narration line (656) that the HUD keeps under the veil.
          EXPECT_GE(a.left, -480 * s) << a.text;
          EXPECT_LE(a.right, 480 * s) << a.text;
          EXPECT_GE(a.top, -360 * s) << a.text;
          EXPECT_LE(a.bottom, (656 - 360) * s) << a.text;
          for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(a.intersects(boxes[j]))
                << "'" << a.text << "' and '" << boxes[j].text << "' at " << window.width << "x"
                << window.height << ", style " << style << ", shape " << shape;
          }
        }
      }
    }
  }
}

TEST_F(HudTest, EndScreenVeilsTheWholeWindowAndDropsTheRouteBanner) {
  State st;
  st.phase = Phase::GameOver;
  st.style = "RUSHER";
  st.title_card = TitleCard{"RUSH", "BECAUSE YOU KEPT KILLING", 0.5f};
  rec.clear();
  rec.begin_frame(1920, 1080);
  render(rec, {480, 360}, 1.5f, st);
  EXPECT_FALSE(has(rec, "BECAUSE YOU KEPT KILLING"));
  for (const TextOp* op : rec.texts())
    EXPECT_FALSE(op->style.align == canvas::Align::Center && op->text == "RUSH") << "the banner's title";

  // The veil is the first thing of the end screen: a fill over the whole window, bars included, dark
  // enough to hold back what is frozen under it.
  const canvas::FillOp* veil = nullptr;
  for (const canvas::FillOp* f : rec.fills())
    if (f->paint.inner.b == 8.0f / 255.0f && f->paint.inner.r == 0.0f) veil = f;
  ASSERT_NE(veil, nullptr);
  const auto bounds = testing::bounds_of(veil->path);
  EXPECT_LE(bounds.left, -960.0f);
  EXPECT_GE(bounds.right, 960.0f);
  EXPECT_LE(bounds.top, -540.0f);
  EXPECT_GE(bounds.bottom, 540.0f);
  EXPECT_GE(veil->paint.inner.a, 200.0f / 255.0f);

  // Over the veil, an opaque panel holds every line of the results: no frozen shot shows through them.
  rec.clear();
  render_end_screen(rec, {480, 360}, 1.5f, st);
  const canvas::FillOp* panel = nullptr;
  for (const canvas::FillOp* f : rec.fills())
    if (f->paint.inner.a == 1.0f &&
        testing::bounds_of(f->path).right - testing::bounds_of(f->path).left > 900)
      panel = f;
  ASSERT_NE(panel, nullptr);
  const auto area = testing::bounds_of(panel->path);
  for (const TextOp* op : rec.texts()) {
    EXPECT_GE(op->y, area.top) << op->text;
    EXPECT_LE(op->y + op->style.size, area.bottom) << op->text;
  }
}

// The HUD's fit: its scale follows the window's smaller side, its width what the window holds.
TEST_F(HudTest, TheHudFitsAnyWindowShape) {
  const struct {
    float w, h, scale, half_x;
  } cases[] = {{960, 720, 1, 480},
               {1920, 1080, 1.5f, 480},
               {2000, 720, 1, 480},
               {720, 1280, 1, 360},
               {480, 360, 0.5f, 480}};
  for (const auto& c : cases) {
    const Fit fit = layout_for(c.w, c.h);
    EXPECT_FLOAT_EQ(fit.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(fit.half.x, c.half_x) << c.w << "x" << c.h;
  }
  // In a 720 x 1280 window both panels stay inside it, at its edges, and nothing overlaps the meters.
  State st;
  st.section = "VERSE";
  const Fit fit = layout_for(720, 1280);
  rec.clear();
  render(rec, fit.half, fit.scale, st);
  const auto best = find(rec, "BEST 0");
  ASSERT_FALSE(best.empty());
  EXPECT_LE(best.back()->x, 360.0f);
  EXPECT_GE(best.back()->x, 300.0f);
  const auto label = find(rec, "HOLDING FIRE");
  ASSERT_FALSE(label.empty());
  EXPECT_GE(label.back()->x, -360.0f);
  EXPECT_FLOAT_EQ(label.back()->style.size, 12.8f);
}

// A tall narrow window scales the layout down to 0.75; no line of the HUD or of the results is drawn
// smaller than 12 pixels.
TEST_F(HudTest, TextStaysAtLeastTwelvePixelsInANarrowWindow) {
  State st;
  st.section = "VERSE";
  st.narration = Narration{"The meters are the song listening to you.", false};
  st.layer_levels = {0.5f};
  draw(st, 0.75f);
  st.phase = Phase::GameOver;
  st.style = "RUSHER";
  st.table = {{"ADA", 900, true}};
  st.phases = {{"VERSE", 2}};
  RecordingCanvas both;
  render(both, {480, 360}, 0.75f, st);
  ASSERT_FALSE(rec.texts().empty());
  for (const RecordingCanvas* r : {&rec, &both}) {
    for (const TextOp* op : r->texts()) EXPECT_GE(op->style.size, 12.0f) << op->text;
  }
  EXPECT_TRUE(has(both, "1. ADA  ASSIST")) << "an assisted run is marked in the table";
}

TEST_F(HudTest, NoEndScreenWhileRunning) {
  State st;
  st.phase = Phase::Epilogue;
  draw(st);
  EXPECT_FALSE(has(rec, "GAME OVER"));
  EXPECT_FALSE(has(rec, "RUN COMPLETE"));
  EXPECT_FALSE(has(rec, "FIRE TO RESTART"));
}

}  // namespace
}  // namespace hud
