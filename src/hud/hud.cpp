/*
 * Paints one frame of the HUD from a State and keeps nothing from one frame to the next. The
 * caller gets scale and half size from layout_for and hands them to render, which wraps the half
 * size in a Layout for the helpers that place text and meters. Those helpers give positions from
 * the playfield's top-left corner; Layout::at centres them, and the scale is applied last. The
 * order of calls in render is the painting order: plates lie under the text, and the end screen
 * covers what came before.
 */
#include "hud/hud.h"

#include "section/section.h"

#include <algorithm>
#include <string>
#include <tuple>

namespace hud {

namespace {

using canvas::Align;

// Converts a position given from the playfield's top-left corner to the centred design space. A HUD
// narrower than the playfield's 960 units (a tall window) keeps its left panel at its left edge, its
// right panel at its right edge and its middle in the middle.
struct Layout {
  Point half;
  Point at(float x, float y) const {
    // With half.x at 360, x = 24 shifts by 120 to -336 and x = 936 shifts by -120 to 336, both
    // still 24 units from their edge. The choice is made per point, so parts that belong together
    // must stay on the same side of 320 or 640.
    const float shift = x <= 320 ? 480 - half.x : x >= 640 ? half.x - 480 : 0;
    return {x - 480 + shift, y - half.y};
  }
};

constexpr Rgba kLabel{150, 150, 170, 200};

// A meter with a route fills in the route's colour and marks where the route opens.
struct Meter {
  const char* label;
  // A pointer to member lets one constant table serve each frame's State.
  float State::*value;
  section::Section route;  // Other: no route, drawn in kCombat
  float threshold;
};

constexpr Rgba kCombat{230, 90, 110, 255};

float meter_value(const Meter& m, const State& s) {
  return s.*(m.value);
}

// From y = 68 this puts the fourth label at 184.4 and its bar at 201.2 to 207.2, clear of the
// SECTION label at 227.2.
constexpr float kMeterStep = 38.8f;

void draw_score(canvas::Canvas& c, const Layout& L, float s, const State& st) {
  text(c, L.at(24, 24), 34, s, Align::Left, std::to_string(st.score), {240, 230, 200, 255});
  text(c, L.at(936, 24), 16, s, Align::Right, join("BEST ", std::to_string(std::max(st.score, st.best))),
       {180, 180, 200, 220});

  if (st.lives > 0) {
    c.begin_path();
    for (std::uint32_t i = 0; i < st.lives; ++i) {
      // Discs run leftwards: three lives sit at 936, 916 and 896. The count has no cap here, and a
      // ninth disc touches the right panel's edge at 770.
      const Point p = L.at(936.0f - 20.0f * static_cast<float>(i), 54);
      c.circle(p.x * s, p.y * s, 6.0f * s);
    }
    c.fill(canvas::Paint::solid(Rgba{80, 220, 240, 230}.color()));
  }
  text(c, L.at(936, 66), 12.8f, s, Align::Right, join("1UP IN ", std::to_string(st.to_next_life)),
       {150, 170, 190, 200});

  // Power pips 1 to 3, right to left; lit and unlit pips are two looks, one fill each.
  canvas::Path lit, unlit;
  const float lefts[3] = {922, 904, 886};
  for (std::uint32_t k = 1; k <= 3; ++k) {
    // Pip k is lit once power reaches k, so power 2 lights the pips at 922 and 904 and leaves 886
    // dark.
    const Point p = L.at(lefts[k - 1], 88);
    (st.power >= k ? lit : unlit).rect(p.x * s, p.y * s, 12.0f * s, 7.0f * s);
  }
  if (!lit.empty()) c.fill(lit, canvas::Paint::solid(Rgba{255, 210, 90, 235}.color()));
  if (!unlit.empty()) c.fill(unlit, canvas::Paint::solid(Rgba{70, 70, 90, 180}.color()));
  text(c, L.at(878, 85), 12.8f, s, Align::Right,
       st.power >= 3 ? std::string("POWER MAX") : join("POWER IN ", std::to_string(st.power_needed)),
       {150, 150, 170, 200});

  // At x = 204 this lies just outside the left panel, which ends at 196, but below 320, so it
  // still moves with that panel.
  if (st.multiplier > 1) {
    text(c, L.at(204, 38), 19.2f, s, Align::Left, join("x", std::to_string(st.multiplier)),
         {255, 210, 90, 255});
  }
}

void draw_meters(canvas::Canvas& c, const Layout& L, float s, const State& st) {
  static const Meter kMeters[] = {
      {"COMBAT", &State::heat, section::Section::Other, 0.0f},
      {"GRAZING", &State::grazing, section::Section::Wire, section::kWireRisk},
      {"KILLING", &State::killing, section::Section::Rush, section::kRushFury},
      {"HOLDING FIRE", &State::holding_fire, section::Section::Bridge, section::kBridgeRestraint},
  };
  for (int j = 0; j < 4; ++j) {
    const Meter& m = kMeters[j];
    const float y = 68.0f + kMeterStep * static_cast<float>(j);
    // Clamped so that the fill never runs past its 160-unit track; the threshold test below reads
    // the raw value.
    const float v = std::clamp(meter_value(m, st), 0.0f, 1.0f);
    text(c, L.at(24, y), 12.8f, s, Align::Left, m.label, kLabel);
    bar(c, L.at(24, y + 16.8f), 160, s, {60, 60, 80, 200});
    if (m.route == section::Section::Other) {
      bar(c, L.at(24, y + 16.8f), v * 160.0f, s, kCombat);
      continue;
    }
    const std::string_view route = section::traits(m.route).subtitle;
    bar(c, L.at(24, y + 16.8f), v * 160.0f, s, route_colour(route));
    const bool reached = meter_value(m, st) >= m.threshold;
    text(c, L.at(184, y), 12.8f, s, Align::Right, route,
         route_colour(route).with_alpha(reached ? 255.0f : 0.4f * 255.0f));
    // A threshold of 0.5 would put the mark at x = 104. It is 12 units high and starts 3 above the
    // 6-unit bar, so it sticks out equally at both ends.
    const Point t = L.at(24.0f + 160.0f * m.threshold, y + 13.8f);
    c.begin_path();
    c.rect(t.x * s, t.y * s, 1.5f * s, 12.0f * s);
    c.fill(canvas::Paint::solid(Rgba{230, 230, 245, reached ? 235.0f : 110.0f}.color()));
  }
}

void draw_music(canvas::Canvas& c, const Layout& L, float s, const State& st) {
  text(c, L.at(24, 227.2f), 12.8f, s, Align::Left, "SECTION", kLabel);
  text(c, L.at(24, 242), 16, s, Align::Left, st.section, route_colour(st.section));
  if (st.next_route) {
    // The alpha swings with the beat between about 140 and 255, so the line never fades out
    // entirely.
    text(c, L.at(24, 262.4f), 12.8f, s, Align::Left, join("NEXT SONG \u2192 ", *st.next_route),
         route_colour(*st.next_route).with_alpha((0.55f + 0.45f * st.pulse) * 255.0f));
  }
}

void draw_title_card(canvas::Canvas& c, const Layout& L, float s, const TitleCard& card) {
  // At age 1.5 the text colour is at half alpha and the title has risen from 300 to 282. The clamp
  // keeps alpha from going negative after three seconds.
  const float f = std::clamp(1.0f - card.age / 3.0f, 0.0f, 1.0f);
  const float y = 300.0f - 12.0f * card.age;
  text(c, L.at(480, y), 51, s, Align::Center, card.title, route_colour(card.title).with_alpha(255.0f * f));
  text(c, L.at(480, y + 54.4f), 16, s, Align::Center, card.line, {217, 217, 235, 255.0f * f});
}

void draw_narration(canvas::Canvas& c, const Layout& L, float s, const Narration& n, float pulse) {
  if (!n.glitched) {
    text(c, L.at(480, 656), 16, s, Align::Center, n.text, {220, 215, 235, 230});
    return;
  }
  // k runs from 0.4 to 1 with the pulse, which moves the fringes 1 to 2.5 units sideways. They are
  // drawn first so that the main text stays on top.
  const float k = 0.6f * pulse + 0.4f;
  const float size = 18.4f + 0.96f * k;
  text(c, L.at(480 - 2.5f * k, 656), size, s, Align::Center, n.text, {255, 40, 90, 90});
  text(c, L.at(480 + 2.5f * k, 656), size, s, Align::Center, n.text, {255, 150, 60, 70});
  text(c, L.at(480, 656), size, s, Align::Center, n.text, {230, 90, 110, 255});
}

void draw_mixer(canvas::Canvas& c, const Layout& L, float s, const State& st) {
  if (!st.layer_levels.empty()) {
    const float b = 0.65f + 0.35f * st.pulse;
    c.begin_path();
    for (std::size_t k = 0; k < st.layer_levels.size(); ++k) {
      // Levels are amplified four times before the cap: 0.1 gives 18.4 units, and 0.25 or more the
      // full 46. Bars stand on y = 696, so the tallest reaches 650, below the MIX label.
      const float h = std::min(4.0f * std::max(st.layer_levels[k], 0.0f), 1.0f) * 46.0f;
      const Point p = L.at(24.0f + 15.0f * static_cast<float>(k), 696.0f - h);
      c.rect(p.x * s, p.y * s, 10.0f * s, h * s);
    }
    c.fill(canvas::Paint::solid(Rgba{120 * b, 170 * b, 230 * b, 200}.color()));
  }
  text(c, L.at(24, 634), 12.8f, s, Align::Left, "MIX", kLabel);
}

// A dark plate under a panel's text, as opaque as the panel's backing asks.
void draw_backings(canvas::Canvas& c, float s, const State& st) {
  for (std::size_t i = 0; i < kPanelCount; ++i) {
    const float backing = std::clamp(st.panel_backing[i], 0.0f, 1.0f);
    // Skips panels without backing, and a NaN too, since clamp passes that through.
    if (!(backing > 0.0f)) continue;
    const Rect& r = panels()[i];
    c.begin_path();
    c.rect(r.left * s, r.top * s, (r.right - r.left) * s, (r.bottom - r.top) * s);
    c.fill(canvas::Paint::solid(Rgba{0, 0, 8, 200.0f * backing}.color()));
  }
}

}  // namespace

// draw_backings indexes both arrays with one counter, and State writes its size as a plain 2, so a
// changed panel count must fail here.
static_assert(std::tuple_size_v<decltype(State::panel_backing)> == kPanelCount, "one backing per panel");

// Built on the first call and kept for the program's life, so callers may hold the reference.
const std::array<Rect, kPanelCount>& panels() {
  // From the top-left corner: the left panel reaches from the score (24, 24) to the next-song line
  // (262.4 + its height), the right one from "BEST" (24) to the power line (85 + its height); 10 units
  // of margin around the text.
  static const std::array<Rect, kPanelCount> kPanels = [] {
    auto rect = [](float l, float t, float r, float b) {
      const Point a = from_top_left(l, t), z = from_top_left(r, b);
      return Rect{a.x, a.y, z.x, z.y};
    };
    return std::array<Rect, kPanelCount>{rect(14, 14, 196, 288), rect(770, 14, 946, 110)};
  }();
  return kPanels;
}

Fit layout_for(float width, float height) {
  // A window reported as 0 pixels wide or high would otherwise give scale 0 and a division by it
  // below.
  width = std::max(width, 1.0f);
  height = std::max(height, 1.0f);
  const float playfield = std::min(width / 960.0f, height / 720.0f);
  // For 480 x 960 the playfield's scale is 0.5 but the HUD's is 0.667, giving 720 units of width
  // and a half of 360. Neither candidate exceeds height / 720, so 720 units always fit vertically
  // and the half height can stay 360.
  const float scale = std::max(playfield, std::min(width, height) / 720.0f);
  return Fit{scale, {std::min(width / scale, 960.0f) / 2.0f, 360.0f}};
}

void render(canvas::Canvas& canvas, Point half, float scale, const State& state) {
  const Layout L{half};
  const bool ended = state.phase == Phase::GameOver || state.phase == Phase::RunComplete;
  draw_backings(canvas, scale, state);
  draw_score(canvas, L, scale, state);
  draw_meters(canvas, L, scale, state);
  draw_music(canvas, L, scale, state);
  // A route banner still fading when the run ends would rise through the results.
  if (state.title_card && !ended) draw_title_card(canvas, L, scale, *state.title_card);
  if (state.narration) draw_narration(canvas, L, scale, *state.narration, state.pulse);
  draw_mixer(canvas, L, scale, state);
  // The end screen centres its column on x = 480, so a narrower half such as 360 would push it 120
  // units to the right.
  if (ended) render_end_screen(canvas, {480, 360}, scale, state);
}

}  // namespace hud
