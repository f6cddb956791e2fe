// The end-of-run screen: drawn over the HUD once a run is lost or complete, on a veil that dims the
// playfield and the HUD under it.

#include <algorithm>
#include <string>

#include "hud/hud.h"

namespace hud {

namespace {

using canvas::Align;

struct StyleLine {
  std::string_view style;
  std::string_view line;
};

constexpr StyleLine kStyleLines[] = {
    {"RUSHER", "Every warning was right. You were never here to visit."},
    {"WIREWALKER", "You were never trying to stay. Just to get through."},
    {"PACIFIST", "Maybe you were never the virus. Maybe you were the fix."},
    {"METRONOME", "Nothing about you stood out. Not even to it."},
    {"SCATTERSHOT", "All that fire, and almost nothing answered it."},
};

constexpr Rgba kCount{200, 190, 230, 230};
constexpr Rgba kPrompt{150, 150, 170, 220};
constexpr Rgba kVeil{0, 0, 8, 205};

// The screen is one column about x = 480 (from the playfield's top-left corner): title, style, its line
// and score above; the phases and routes beside the high scores in the middle; the hint, the name entry
// or the restart prompt below. Every line box (ascender to descender, shadow included) stays clear of
// the others, for a full table of eight rows of ten-letter names and every style line.
constexpr float kTitleY = 92;        // size 61.2
constexpr float kStyleY = 176;       // size 19.2
constexpr float kStyleLineY = 204;   // size 11.2
constexpr float kScoreY = 226;       // size 16
constexpr float kBlockY = 268;       // the tops of the lists and of the table
constexpr float kTableHeading = 26;  // from the "HIGH SCORES" heading to the first row
constexpr float kRowStep = 22;
constexpr float kTableWidth = 290;   // from a row's rank to the right edge of its score
constexpr float kPanelLeft = 60;     // the results panel, from the left and right edges
constexpr float kPanelHeight = 500;  // from above the title to below the last prompt

// Where the two middle columns go: x of the lists' centre line (names end 30 left of it, counts start
// 30 right of it) and of the table's left edge.
struct Columns {
  float lists_centre = 480;
  float table_left = 480 - kTableWidth / 2;
};

Columns columns(bool table_shown, bool lists_shown) {
  if (table_shown && lists_shown) return {300, 460};
  return {};
}

}  // namespace

std::string_view style_line(std::string_view style) {
  for (const StyleLine& s : kStyleLines)
    if (s.style == style) return s.line;
  return "It never worked out what you were.";
}

std::vector<Tally> ranked(std::vector<Tally> in_listed_order) {
  std::erase_if(in_listed_order, [](const Tally& t) { return t.count == 0; });
  std::stable_sort(in_listed_order.begin(), in_listed_order.end(),
                   [](const Tally& a, const Tally& b) { return a.count > b.count; });
  return in_listed_order;
}

void render_end_screen(canvas::Canvas& c, Point half, float s, const State& st) {
  auto at = [&](float x, float y) { return Point{x - half.x, y - half.y}; };

  // The veil covers the whole window, the bars beside the playfield too, dark enough that the frozen
  // shots and enemies stay out of the way of the results.
  const float w = std::max(2.0f * half.x * s, static_cast<float>(c.width()));
  const float h = std::max(2.0f * half.y * s, static_cast<float>(c.height()));
  c.begin_path();
  c.rect(-w / 2.0f, -h / 2.0f, w, h);
  c.fill(canvas::Paint::solid(kVeil.color()));
  // The results sit on an opaque panel: no shot or enemy shows through their text.
  c.begin_path();
  const Point top_left = at(kPanelLeft, kTitleY - 16);
  c.rect(top_left.x * s, top_left.y * s, (960 - 2 * kPanelLeft) * s, kPanelHeight * s);
  c.fill(canvas::Paint::solid(Rgba{10, 10, 24, 255}.color()));

  const bool complete = st.phase == Phase::RunComplete;
  text(c, at(480, kTitleY), 61.2f, s, Align::Center, complete ? "RUN COMPLETE" : "GAME OVER",
       complete ? Rgba{255, 220, 120, 255} : Rgba{240, 230, 200, 255});
  text(c, at(480, kStyleY), 19.2f, s, Align::Center, st.style, {255, 210, 90, 255});
  text(c, at(480, kStyleLineY), 11.2f, s, Align::Center, style_line(st.style), {190, 185, 210, 220});
  text(c, at(480, kScoreY), 16, s, Align::Center, join("SCORE ", std::to_string(st.score)), kCount);

  // Below the score, side by side: the phases and routes played, and the high scores. Either one alone
  // is centred.
  const bool table_shown = !st.table.empty() || st.name_entry;
  const bool lists_shown = !st.phases.empty() || !st.routes.empty();
  const Columns cols = columns(table_shown, lists_shown);

  float table_end = kBlockY;
  if (table_shown) {
    text(c, at(cols.table_left, kBlockY), 14.4f, s, Align::Left, "HIGH SCORES", {140, 140, 165, 200});
    for (std::size_t i = 0; i < st.table.size(); ++i) {
      const float y = kBlockY + kTableHeading + kRowStep * static_cast<float>(i);
      const Rgba colour = st.highlight == i ? Rgba{255, 210, 90, 255} : Rgba{190, 190, 215, 220};
      text(c, at(cols.table_left, y), 14.4f, s, Align::Left,
           join(std::to_string(i + 1), ". ", st.table[i].name, st.table[i].assisted ? "  ASSIST" : ""),
           colour);
      text(c, at(cols.table_left + kTableWidth, y), 14.4f, s, Align::Right, std::to_string(st.table[i].score),
           colour);
    }
    table_end = kBlockY + kTableHeading + kRowStep * static_cast<float>(st.table.size());
  }

  float y = kBlockY;
  const std::pair<const char*, const std::vector<Tally>*> lists[] = {{"PHASES", &st.phases},
                                                                     {"ROUTES", &st.routes}};
  for (const auto& [heading, list] : lists) {
    if (list->empty()) continue;
    text(c, at(cols.lists_centre, y), 12, s, Align::Center, heading, {140, 140, 165, 200});
    y += 20;
    for (const Tally& t : *list) {
      text(c, at(cols.lists_centre - 30, y), 14.4f, s, Align::Right, t.name, route_colour(t.name));
      text(c, at(cols.lists_centre + 30, y), 14.4f, s, Align::Left, std::to_string(t.count), kCount);
      y += kRowStep;
    }
    y += 6;
  }
  y = std::max(y, table_end);

  if (!st.quiet_route_opened) {
    text(c, at(480, y + 14), 14.4f, s, Align::Center, "A quieter route never opened. Try holding your fire.",
         {140, 200, 120, 255});
    y += 26;
  }

  if (st.name_entry) {
    const std::string cursor = st.pulse > 0.4f ? "_" : " ";
    text(c, at(480, y + 14), 19.2f, s, Align::Center, join("NAME ", *st.name_entry, cursor),
         {255, 220, 120, 255});
    text(c, at(480, y + 40), 12.8f, s, Align::Center, "TYPE YOUR NAME, ENTER TO SAVE, ESC TO SKIP", kPrompt);
  } else {
    text(c, at(480, y + 14), 16, s, Align::Center,
         join(st.restart_key, " TO RESTART   ", st.title_key, " FOR THE TITLE"), kPrompt);
  }
}

}  // namespace hud
