// Whole frames of a real game record on a recording canvas: what shows on which screen, the scale in a
// large window, the shake, the HUD's view of the game.

#include "game/render/render.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "../../hud/text_boxes.h"
#include "../game_fixture.h"
#include "canvas/layer_upscale.h"
#include "canvas/recording_canvas.h"
#include "canvas/tessellating_canvas.h"
#include "game/render/warm_up.h"
#include "hud/font.h"
#include "hud/hud.h"

namespace game {
namespace {

using canvas::RecordingCanvas;
using canvas::TextOp;
using hud::Rgba;

class RenderTest : public testing::GameTest {
 protected:
  static void SetUpTestSuite() {
    RecordingCanvas fonts;
    ASSERT_TRUE(hud::load_font(fonts));
  }

  // A run with the music scripted: beat and subtitle fixed, so frames are reproducible. The beat is not
  // held back as the game tests hold it: the first update steps it, as in play.
  void start_run(float beat = 0.5f, std::optional<std::string> subtitle = "VERSE") {
    game.restart();
    game.scripted_music = ScriptedMusic{beat, std::move(subtitle), {}};
  }

  // The default window has the playfield's own size, 960 x 720, so the scale is 1 and recorded
  // coordinates are playfield units, with the origin at the centre and y growing downwards.
  void draw(Vec2 window = {960, 720}) {
    rec.clear();
    render(game, rec, window);
  }
  // Matches the whole string exactly and returns the first hit in drawing order, or null. Text
  // painted black at alpha 160 is passed over, so a string drawn only in that paint counts as
  // absent.
  const TextOp* find(std::string_view t) const {
    for (const TextOp* op : rec.texts())
      if (op->text == t && op->paint.inner != Rgba{0, 0, 0, 160}.color()) return op;
    return nullptr;
  }

  RecordingCanvas rec;
};

TEST_F(RenderTest, TitleScreenShowsTheMenuAndNoHud) {
  draw();
  ASSERT_NE(find("START RUN"), nullptr);
  EXPECT_FLOAT_EQ(find("START RUN")->y, -90.0f);
  EXPECT_FLOAT_EQ(find("QUIT")->y, 30.0f);
  EXPECT_EQ(find("MIX"), nullptr);
  EXPECT_EQ(find("SECTION"), nullptr);
}

TEST_F(RenderTest, NothingOfTheMenusWhilePlaying) {
  start_run();
  draw();
  EXPECT_EQ(find("START RUN"), nullptr);
  EXPECT_EQ(find("ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK"), nullptr);
  // The text lookups alone would miss a menu's dark layer drawn without its words, so no fill of
  // the frame may have this colour.
  for (const auto* f : rec.fills()) EXPECT_NE(f->paint.inner, (Rgba{0, 0, 8, 170}.color()));
  EXPECT_NE(find("MIX"), nullptr);
  EXPECT_NE(find("BEST 0"), nullptr);

  // Paused: HUD and the pause menu; settings opened from the pause menu keep the HUD.
  game.mode = menu::Screen::Paused;
  draw();
  EXPECT_NE(find("RESUME"), nullptr);
  EXPECT_NE(find("MIX"), nullptr);
  game.mode = menu::Screen::Settings;
  game.return_mode = menu::Screen::Paused;
  draw();
  EXPECT_NE(find("MIX"), nullptr);
  EXPECT_NE(find("25%"), nullptr);
  // Still the settings screen, but now opened from the title: what is drawn behind it follows
  // return_mode, not mode alone.
  game.return_mode = menu::Screen::Title;
  draw();
  EXPECT_EQ(find("MIX"), nullptr);
}

TEST_F(RenderTest, WideWindowDrawsThePlayfieldAtItsHeightScaleWithTheBackdropBehind) {
  // The window is 1920 / 960 = 2 playfields wide but only 1080 / 720 = 1.5 high, and the smaller
  // ratio must win for the whole playfield to fit.
  draw({1920, 1080});
  const auto fills = rec.fills();
  // The checks below index the first two fills, which also pins the order: were the backdrop drawn
  // second, it would cover the playfield.
  ASSERT_GE(fills.size(), 2u);
  // The backdrop covers the whole window, the playfield 960 x 720 at scale 1.5 around the centre.
  const auto backdrop = fills[0]->path.coords();
  EXPECT_FLOAT_EQ(backdrop[0], -960.0f);
  EXPECT_FLOAT_EQ(backdrop[1], -540.0f);
  EXPECT_EQ(fills[0]->paint.inner, (Rgba{2, 2, 6, 255}.color()));
  const auto field = fills[1]->path.coords();
  EXPECT_FLOAT_EQ(field[0], -720.0f);
  EXPECT_FLOAT_EQ(field[1], -540.0f);
  EXPECT_FLOAT_EQ(field[2], 720.0f);
  // Coordinates are a flat run of x, y pairs. Index 2 is the second corner's x (960 x 1.5 / 2 =
  // 720) and index 5 the third corner's y (720 x 1.5 / 2 = 540).
  EXPECT_FLOAT_EQ(field[5], 540.0f);
  // Text follows the same scale: 30 here is a size of 20 at scale 1.
  EXPECT_FLOAT_EQ(find("START RUN")->style.size, 30.0f);
}

TEST_F(RenderTest, MinimisedWindowDrawsFiniteShapes) {
  start_run();
  // A run with an enemy in it puts the shapes of play through the zero-sized window, not just the
  // backdrop and the HUD.
  game.world.enemies.push_back(Enemy{{0, 0}, {}, 0, 0, 0, 1, Kind::Weaver});
  draw({0, 0});
  // On a frame without fills the loop below would pass without checking anything.
  ASSERT_FALSE(rec.fills().empty());
  for (const auto* f : rec.fills())
    for (float c : f->path.coords()) ASSERT_TRUE(std::isfinite(c));
  for (const auto* t : rec.texts()) ASSERT_GT(t->style.size, 0.0f);
}

TEST_F(RenderTest, ShakeIsUndoneBeforeTheVignette) {
  start_run();
  // At time 1 the two phases are simply 37.7 and 53.3, and a shake of 0.5 gives an amplitude of 10
  // units, hence the sine and cosine expected below.
  game.clocks.shake = 0.5f;
  game.clocks.time = 1.0f;
  draw();
  std::vector<canvas::Transform> transforms;
  for (const auto& op : rec.ops())
    if (const auto* t = std::get_if<canvas::TransformOp>(&op)) transforms.push_back(t->transform);
  // Exactly two transform operations: one moves the playfield, one takes it back. A third would
  // mean something else in the frame moves the canvas.
  ASSERT_EQ(transforms.size(), 2u);
  EXPECT_NEAR(transforms[0].offset_x, std::sin(37.7f) * 10.0f, 1e-4);
  EXPECT_NEAR(transforms[0].offset_y, std::cos(53.3f) * 10.0f, 1e-4);
  // The recorded transform is the resulting one, not the step: after the undo the offset is 0,
  // where a recorded step would read about minus the first offset.
  EXPECT_NEAR(transforms[1].offset_x, 0.0f, 1e-5);

  game.settings.screen_shake = 0.0f;  // the setting turns it off
  draw();
  // With the setting at 0 no transform may be issued at all, not even one that moves nothing.
  for (const auto& op : rec.ops()) EXPECT_FALSE(std::holds_alternative<canvas::TransformOp>(op));
}

TEST_F(RenderTest, BeatLinesMoveWithoutASong) {
  // On the title screen the silent director's fallback clock runs at 2.2 beats per second.
  game.update(1.0f / 60);
  draw();
  // Recognises a beat line by its shape: a path of two verbs that starts at the playfield's left
  // edge, x = -480. It reads the recording when called, so it serves both frames, and returns 1e9
  // if the frame has no such line.
  auto first_line_y = [&] {
    for (const auto* s : rec.strokes())
      if (s->path.verbs().size() == 2 && s->path.coords()[0] == -480.0f) return s->path.coords()[1];
    return 1e9f;
  };
  const float before = first_line_y();
  for (int i = 0; i < 6; ++i) game.update(1.0f / 60);
  draw();
  const float after = first_line_y();
  ASSERT_LT(before, 1e8f);
  ASSERT_LT(after, 1e8f);
  // Six updates of 1/60 s make 0.1 s, or 0.22 beats at 2.2 beats per second. A line falls 720 / 4
  // = 180 units per beat, so it should move 39.6 units.
  EXPECT_NEAR(after - before, 720.0f * (2.2f * 0.1f) / 4.0f, 0.5f);
}

TEST_F(RenderTest, CrowdedFrameCostsADrawCountBoundedByLooks) {
  start_run();
  for (int i = 0; i < 60; ++i)
    game.world.enemies.push_back(Enemy{{float(i * 10 - 300), -100}, {}, 0, 0, 0, 1, Kind(i % 4)});
  // A grid of 50 columns and 12 rows, x from -450 to 432 and y from -300 to 250; the integer
  // division i / 50 picks the row. Every 7th and every 11th bullet differ in one field each, so
  // all four combinations occur.
  for (int i = 0; i < 600; ++i)
    game.world.enemy_bullets.push_back(EnemyBullet{
        {float(i % 50) * 18 - 450, float(i / 50) * 50 - 300}, {0, 100}, i % 7 ? 0.0f : 1.0f, i % 11 == 0});
  for (int i = 0; i < 300; ++i)
    game.world.particles.push_back(Particle{{1, 0.5f, 0.5f, 1}, {float(i), 0}, {}, 0.3f});
  for (int i = 0; i < 200; ++i)
    game.world.bullets.push_back(Bullet{{float(i), 200}, {0, -780}, std::uint8_t(i % 4)});
  draw();
  // Has to be read before the next draw(), which clears the recording.
  const std::size_t crowded = rec.draw_count();
  // resize keeps the front of each list: the four enemy kinds, one enemy bullet with both special
  // values and five with neither, one particle, and one bullet of each of the four values.
  game.world.enemies.resize(4);
  game.world.enemy_bullets.resize(6);
  game.world.particles.resize(1);
  game.world.bullets.resize(4);
  draw();
  // The crowded frame holds 1160 objects and the small one 15. With a draw per object the counts
  // would lie more than a thousand apart, so this holds only if equal looks share a draw.
  EXPECT_LE(crowded, rec.draw_count() + 4);  // the same looks; at most a few more ground cells' colours
  // The comparison alone would still pass if both frames became expensive, so the crowded one has
  // a fixed limit too.
  EXPECT_LT(crowded, 250u);
}

// The start-up frame drawn unseen must draw every kind of piece a crowded frame of play draws, or the
// driver still compiles the missing ones in the middle of a run.
TEST_F(RenderTest, WarmUpDrawsEveryKindOfPieceOfAFrameOfPlay) {
  using Piece = std::tuple<int, canvas::PaintKind, canvas::LineCap, bool>;  // op, paint, cap, opaque
  // Reduces the current recording to the distinct combinations in it, dropping position, colour
  // and number. Fills and texts have no line cap, so they carry Butt as a filler; opaque means an
  // inner alpha of exactly 1.
  const auto pieces = [&] {
    std::set<Piece> out;
    for (const auto& op : rec.ops()) {
      if (const auto* f = std::get_if<canvas::FillOp>(&op))
        out.insert({0, f->paint.kind, canvas::LineCap::Butt, f->paint.inner.a == 1.0f});
      if (const auto* s = std::get_if<canvas::StrokeOp>(&op))
        out.insert({1, s->paint.kind, s->paint.cap, s->paint.inner.a == 1.0f});
      if (const auto* t = std::get_if<canvas::TextOp>(&op))
        out.insert({2, t->paint.kind, canvas::LineCap::Butt, t->paint.inner.a == 1.0f});
    }
    return out;
  };
  start_run();
  for (int i = 0; i < 40; ++i) {
    const float x = float(i * 20 - 400);
    game.world.enemies.push_back(Enemy{{x, -100}, {}, 0, 0, 0, 1, Kind(i % 4)});
    game.world.enemy_bullets.push_back(EnemyBullet{{x, 0}, {0, 100}, i % 7 ? 0.0f : 1.0f, i % 11 == 0});
    // The last value runs from 0 to 0.27 in steps of 0.03, so particles at ten different values
    // are drawn instead of one look forty times.
    game.world.particles.push_back(Particle{{1, 0.5f, 0.5f, 1}, {x, 50}, {}, 0.03f * float(i % 10)});
    game.world.bullets.push_back(Bullet{{x, 200}, {0, -780}, std::uint8_t(i % 4)});
  }
  game.world.rings.push_back(Ring{{0, 0}, 0.2f, 1.0f, RingKind::Large});
  // A boss in mid-fight adds its own pieces to the frame, and those have to be warmed up as well.
  game.boss.state = BossState::Fighting;
  game.boss.pos = {0, -200};
  game.boss.hp = game.boss.hp_max = 100;
  draw();
  const std::set<Piece> played = pieces();

  // The warm-up is drawn directly and not through draw(), so the recording is cleared by hand.
  // Otherwise the pieces of play would still be in it and the test could not fail.
  rec.clear();
  draw_warm_up(game, rec, {960, 720});
  const std::set<Piece> warmed = pieces();
  // Checked in one direction only: the warm-up may draw kinds that this frame lacks, but not the
  // other way round.
  for (const Piece& piece : played)
    EXPECT_TRUE(warmed.count(piece)) << "op " << std::get<0>(piece) << ", paint " << int(std::get<1>(piece))
                                     << ", cap " << int(std::get<2>(piece)) << ", opaque "
                                     << std::get<3>(piece);
}

// Counts draw operations without keeping them, for long runs.
class CountingCanvas final : public canvas::Canvas {
 public:
  // Counts fills and strokes since the test last set it to 0; text is not counted.
  std::size_t draws = 0;
  // Drops to false at the first infinite or NaN coordinate and stays there, since every later
  // check is combined with the old value.
  bool finite = true;

 private:
  void check(const canvas::Path& path) {
    for (float c : path.coords()) finite = finite && std::isfinite(c);
  }
  void on_end_frame() override {}
  void on_fill(const canvas::Path& path, const canvas::Paint&) override { ++draws, check(path); }
  void on_stroke(const canvas::Path& path, const canvas::Paint&) override { ++draws, check(path); }
  util::Result<canvas::FontId, canvas::FontError> on_register_font(std::span<const std::uint8_t>) override {
    return canvas::FontId{0};
  }
  void on_fill_text(float, float, std::string_view, const canvas::Paint&, const canvas::TextStyle&) override {
  }
  // All text measures 0 wide and every font gets the same id, so the long run needs no font loaded
  // into this canvas.
  float on_measure_text(std::string_view, const canvas::TextStyle&) override { return 0; }
};

TEST_F(RenderTest, EveryFrameOfARunDrawsABoundedNumberOfFiniteShapes) {
  // Seventy seconds of play with Fire held and the ship sweeping, kept safe from hits: waves, kills,
  // particles, rings, the first boss.
  game.restart();
  // One press is enough: the key counts as held until a release arrives.
  game.handle_key(input::KeyCode::Space, true);
  CountingCanvas canvas;
  std::size_t most = 0;
  bool boss_drawn = false;
  for (int frame = 0; frame < 70 * 60; ++frame) {
    // The direction flips every 90 frames, 1.5 s at 60 updates per second. One arrow is released
    // in the same frame as the other is pressed.
    const bool left = (frame / 90) % 2 == 0;
    game.handle_key(input::KeyCode::ArrowLeft, left);
    game.handle_key(input::KeyCode::ArrowRight, !left);
    // Topped up before the update, so that the coming step is covered. The max keeps a longer
    // protection, such as the one at the start of a run, from being cut short.
    game.ship.invulnerable = std::max(game.ship.invulnerable, 0.5f);
    game.update(1.0f / 60);
    // Reset for each frame, so that most becomes the worst single frame and not the sum of the
    // run.
    canvas.draws = 0;
    render(game, canvas, {960, 720});
    most = std::max(most, canvas.draws);
    boss_drawn = boss_drawn || game.boss.state == BossState::Fighting;
    ASSERT_TRUE(canvas.finite) << "frame " << frame;
  }
  // Shows that the run got as far as the boss; without it the limit below would say nothing about
  // boss frames.
  EXPECT_TRUE(boss_drawn) << "run time " << game.run.time;
  EXPECT_LT(most, 200u);
}

// At the left end of its sweep the boss is under the meters: the left panel gets a dark plate between the
// boss and the panel's text, and the plate holds every line of that text. In the middle, no plate.
TEST_F(RenderTest, BossUnderTheMetersIsKeptUnderADarkPlate) {
  start_run();
  game.boss.state = BossState::Fighting;
  game.boss.hp = game.boss.hp_max = 75;
  game.boss.pos = {-376, -220};
  hud::State st = draw::hud_state(game, 0.0f);
  // Index 0 is the left panel and 1 the right. With the boss at x = -376 only the left one is
  // backed.
  EXPECT_EQ(st.panel_backing[0], 1.0f);
  EXPECT_EQ(st.panel_backing[1], 0.0f);

  draw();
  const Rgba plate{0, 0, 8, 200};
  // The plate comes after the whole playfield (whose last layer is the vignette, a radial fill) and before
  // the panel's first line.
  std::optional<std::size_t> plate_at, vignette_at, text_at;
  const auto& ops = rec.ops();
  // Keeps the first plate and the last radial fill before the panel's first line, the strictest
  // pair to compare: even a late vignette has to come before the earliest plate.
  for (std::size_t i = 0; i < ops.size() && !text_at; ++i) {
    if (const auto* f = std::get_if<canvas::FillOp>(&ops[i])) {
      if (f->paint.inner == plate.color() && !plate_at) plate_at = i;
      if (f->paint.kind == canvas::PaintKind::Radial) vignette_at = i;
    }
    if (const auto* t = std::get_if<canvas::TextOp>(&ops[i]); t && t->text == "COMBAT") text_at = i;
  }
  ASSERT_TRUE(plate_at && vignette_at && text_at);
  EXPECT_LT(*vignette_at, *plate_at);
  EXPECT_LT(*plate_at, *text_at);
  const auto plate_box = hud::testing::bounds_of(std::get<canvas::FillOp>(ops[*plate_at]).path);
  int inside = 0;
  for (const auto& t : hud::testing::text_boxes(rec, 1.0f)) {
    if (t.right > 0.0f || t.top > 0.0f) continue;  // the top-left quarter: the left panel's lines
    EXPECT_GE(t.left, plate_box.left) << t.text;
    EXPECT_LE(t.right, plate_box.right) << t.text;
    EXPECT_GE(t.top, plate_box.top) << t.text;
    EXPECT_LE(t.bottom, plate_box.bottom) << t.text;
    ++inside;
  }
  // Makes sure that the filter above let the panel's lines through; with none left, the
  // containment checks would pass unseen.
  EXPECT_GE(inside, 10);

  game.boss.pos = {0, -220};
  st = draw::hud_state(game, 0.0f);
  EXPECT_EQ(st.panel_backing[0], 0.0f);
  EXPECT_EQ(st.panel_backing[1], 0.0f);
}

TEST(HudView, MapsTheGameOntoTheHud) {
  EXPECT_EQ(draw::predicted_route(0.7f, 0.9f), "RUSH");
  // Each argument decides in turn. With the first at 0.3, lowering the second from 0.6 to 0.2
  // loses WIRE; with the second at 0.2, lowering the first from 0.3 to 0.05 gives BRIDGE.
  EXPECT_EQ(draw::predicted_route(0.3f, 0.6f), "WIRE");
  EXPECT_EQ(draw::predicted_route(0.05f, 0.2f), "BRIDGE");
  EXPECT_EQ(draw::predicted_route(0.3f, 0.2f), std::nullopt);
  EXPECT_EQ(draw::typed_prefix("Burn through.", 4), "Burn");
  // The length counts characters, not bytes. The arrow takes three bytes in UTF-8, so these 6
  // characters are 8 bytes, and a cut after 6 bytes would split it.
  EXPECT_EQ(draw::typed_prefix("NEXT \u2192 X", 6), "NEXT \u2192");
  EXPECT_EQ(draw::typed_prefix("abc", 10), "abc");
}

// The results of an ended run veil the HUD and the playfield alike. With fewer pixels the HUD lies in the
// layer with the playfield and the veil joins them there; only the panel and its text are drawn over it
// at the window's pixels. Without a layer the HUD, the veil and the results come in the same order.
TEST_F(RenderTest, TheEndScreensVeilAndTheHudBehindItGoIntoTheLayer) {
  start_run();
  game.update(1.0f / 60);
  game.run.outcome = Outcome::GameOver;
  const Rgba veil{0, 0, 8, 205};

  draw({1920, 1080});
  std::optional<std::size_t> score_at, veil_at, title_at;
  const auto& ops = rec.ops();
  for (std::size_t i = 0; i < ops.size(); ++i) {
    if (const auto* f = std::get_if<canvas::FillOp>(&ops[i]); f && f->paint.inner == veil.color())
      veil_at = i;
    if (const auto* t = std::get_if<TextOp>(&ops[i])) {
      if (t->text == "COMBAT" && !score_at) score_at = i;
      if (t->text == "GAME OVER") title_at = i;
    }
  }
  ASSERT_TRUE(score_at && veil_at && title_at);
  EXPECT_LT(*score_at, *veil_at);
  EXPECT_LT(*veil_at, *title_at);

  canvas::TessellatingCanvas c;
  ASSERT_TRUE(hud::load_font(c));
  c.begin_frame(1920, 1080);
  c.translate(960, 540);  // the origin at the window's centre, as the game's window sets it
  render(game, c, {1920, 1080}, 0.5f);
  c.end_frame();
  const canvas::FrameGeometry& g = c.geometry();
  ASSERT_TRUE(g.layer);
  const auto& calls = g.calls;
  ASSERT_LT(g.layer->end_call, calls.size());
  const canvas::DrawCall& last = calls[g.layer->end_call - 1];
  EXPECT_FLOAT_EQ(last.paint.inner[3], veil.color().a) << "the veil is the layer's last call";
  bool hud_text_in_layer = false;
  for (std::uint32_t i = g.layer->first_call; i < g.layer->end_call; ++i)
    hud_text_in_layer = hud_text_in_layer || calls[i].kind == canvas::DrawKind::Text;
  EXPECT_TRUE(hud_text_in_layer);
  EXPECT_FLOAT_EQ(calls[g.layer->end_call].paint.inner[3], 1.0f)
      << "the opaque panel comes first after the layer";
  const std::optional<canvas::PixelBox> panel = canvas::box_hidden_after_layer(g, 1920, 1080);
  ASSERT_TRUE(panel) << "the panel's pixels are left out of the scaled-up layer";
  EXPECT_GT(panel->area(), 1920L * 1080 / 3);
}

TEST_F(RenderTest, HudStateFromTheGame) {
  start_run();
  game.run.chain = 12;
  game.run.kills = 40;
  game.run.grazes = 3;
  game.run.graze_goal = 20;
  game.run.fury = 0.05f;
  game.run.line = "Burn through. Nothing here slows for you.";
  game.run.line_age = 0.1f;
  game.run.line_loud = true;
  game.run.route_banner = RouteBanner{"RUSH", "BECAUSE YOU KEPT KILLING"};
  game.run.route_banner_age = 1.0f;
  hud::State st = draw::hud_state(game, 0.5f);
  EXPECT_EQ(st.multiplier, 8u);
  EXPECT_EQ(st.power, 1u);
  // The next level starts at 150 kills, so with 40 there are 110 to go.
  EXPECT_EQ(st.power_needed, 110u);
  // The goal of 20 less the 3 grazes so far.
  EXPECT_EQ(st.to_next_life, 17u);
  EXPECT_EQ(st.next_route, "BRIDGE");
  ASSERT_TRUE(st.narration);
  // At 0.1 s only the first four characters are typed, so the HUD gets the prefix and not the
  // whole line.
  EXPECT_EQ(st.narration->text, "Burn");
  EXPECT_TRUE(st.narration->glitched);
  ASSERT_TRUE(st.title_card);
  EXPECT_EQ(st.title_card->line, "BECAUSE YOU KEPT KILLING");
  EXPECT_EQ(st.phase, hud::Phase::Running);

  game.run.chain = 0;
  game.run.kills = 400;
  game.run.outcome = Outcome::GameOver;
  // RUSH entered twice in act 0 and once in act 1: every entry counts.
  game.run.section_visits = {{"VERSE", 1}, {"RUSH", 3}, {"VERSE II", 1}, {"WIRE", 1}, {"BOSS", 1}};
  game.run.act = 1;
  st = draw::hud_state(game, 0.5f);
  EXPECT_EQ(st.multiplier, 1u);
  EXPECT_EQ(st.power, 3u);
  EXPECT_EQ(st.phase, hud::Phase::GameOver);
  ASSERT_EQ(st.routes.size(), 2u);
  EXPECT_EQ(st.routes[0].name, "RUSH");
  EXPECT_EQ(st.routes[0].count, 3u);
  EXPECT_EQ(st.routes[1].name, "WIRE");
  // Sections split into routes and phases, and VERSE II is folded into VERSE: 1 + 1 visits give
  // the count of 2 below.
  ASSERT_EQ(st.phases.size(), 2u);
  EXPECT_EQ(st.phases[0].name, "VERSE");
  EXPECT_EQ(st.phases[0].count, 2u);
  EXPECT_EQ(st.phases[1].name, "BOSS");
  EXPECT_EQ(st.phases[1].count, 1u);
  EXPECT_FALSE(st.quiet_route_opened);
  EXPECT_FALSE(st.style.empty());
}

}  // namespace
}  // namespace game
