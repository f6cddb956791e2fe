// The end-of-run screen: drawn over the HUD once a run is lost or complete.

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
};

constexpr Rgba kCount{200, 190, 230, 230};
constexpr Rgba kPrompt{150, 150, 170, 220};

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

  c.begin_path();
  c.rect(-half.x * s, -half.y * s, 2.0f * half.x * s, 2.0f * half.y * s);
  c.fill(canvas::Paint::solid(Rgba{0, 0, 8, 150}.color()));

  const bool complete = st.phase == Phase::RunComplete;
  text(c, at(480, 240), 61.2f, s, Align::Center, complete ? "RUN COMPLETE" : "GAME OVER",
       complete ? Rgba{255, 220, 120, 255} : Rgba{240, 230, 200, 255});
  text(c, at(480, 310), 19.2f, s, Align::Center, st.style, {255, 210, 90, 255});
  text(c, at(480, 334), 11.2f, s, Align::Center, style_line(st.style), {190, 185, 210, 220});
  text(c, at(480, 358), 16, s, Align::Center, join("SCORE ", std::to_string(st.score)), kCount);

  if (!st.table.empty() || st.name_entry) {
    text(c, at(643.2f, 240), 14.4f, s, Align::Left, "HIGH SCORES", {140, 140, 165, 200});
    for (std::size_t i = 0; i < st.table.size(); ++i) {
      const float y = 266.0f + 22.0f * static_cast<float>(i);
      const Rgba colour = st.highlight == i ? Rgba{255, 210, 90, 255} : Rgba{190, 190, 215, 220};
      text(c, at(643.2f, y), 14.4f, s, Align::Left, join(std::to_string(i + 1), ". ", st.table[i].name),
           colour);
      text(c, at(912, y), 14.4f, s, Align::Right, std::to_string(st.table[i].score), colour);
    }
  }

  float y = 386;
  const std::pair<const char*, const std::vector<Tally>*> lists[] = {{"PHASES", &st.phases},
                                                                     {"ROUTES", &st.routes}};
  for (const auto& [heading, list] : lists) {
    if (list->empty()) continue;
    text(c, at(480, y), 12, s, Align::Center, heading, {140, 140, 165, 200});
    y += 20;
    for (const Tally& t : *list) {
      text(c, at(450, y), 14.4f, s, Align::Right, t.name, route_colour(t.name));
      text(c, at(510, y), 14.4f, s, Align::Left, std::to_string(t.count), kCount);
      y += 22;
    }
    y += 6;
  }

  if (!st.quiet_route_opened) {
    text(c, at(480, y + 14), 14.4f, s, Align::Center, "A quieter route never opened. Try holding your fire.",
         {140, 200, 120, 255});
    y += 26;
  }

  if (st.name_entry) {
    const std::string cursor = st.pulse > 0.4f ? "_" : " ";
    text(c, at(480, y + 14), 19.2f, s, Align::Center, join("NAME ", *st.name_entry, cursor),
         {255, 220, 120, 255});
    text(c, at(480, y + 40), 12.8f, s, Align::Center, "TYPE YOUR NAME, ENTER TO SAVE", kPrompt);
  } else {
    text(c, at(480, y + 14), 16, s, Align::Center, "FIRE TO RESTART", kPrompt);
  }
}

}  // namespace hud
