#include "menu/menu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace menu {

namespace {

using canvas::Align;
using hud::Point;
using hud::Rgba;

constexpr Rgba kSelected{255, 210, 90, 255};
constexpr Rgba kNormal{190, 185, 210, 220};
constexpr Rgba kHeading{240, 230, 200, 255};

struct HelpLine {
  std::string_view text;
  Rgba colour;
};

constexpr Rgba kHelpText{200, 200, 220, 230};
constexpr HelpLine kHelp[] = {
    {"The soundtrack is listening to how you fly.", kHelpText},
    {"", kHelpText},
    {"KILL and the song hardens - it turns into the RUSH.", {255, 140, 70, 255}},
    {"GRAZE (skim bullets without being hit) and it thins out - the WIRE.", {80, 220, 255, 255}},
    {"HOLD YOUR FIRE and it opens up - the BRIDGE.", {140, 200, 120, 255}},
    {"", kHelpText},
    {"Silence also loads the gun: every second you do not shoot charges a heavier", kHelpText},
    {"shot, up to three rings. FOCUS narrows the fan and shows your true hitbox.", kHelpText},
    {"The meters on the left show what the music hears, and which song is next.", kHelpText},
};

void draw_heading(canvas::Canvas& c, float s, Screen screen, float F) {
  switch (screen) {
    case Screen::Title:
      hud::text(c, {0, F - 120}, 54, s, Align::Center, "LUMAREL", {255, 220, 120, 255});
      hud::text(c, {0, F - 120 + 54 + 8}, 14, s, Align::Center,
                "AN ALBUM IN THREE ACTS. THE MUSIC IS LISTENING.", {150, 170, 190, 220});
      break;
    case Screen::Paused:
      hud::text(c, {0, F - 70}, 36, s, Align::Center, "PAUSED", kHeading);
      break;
    case Screen::Settings:
      hud::text(c, {0, F - 70}, 36, s, Align::Center, "SETTINGS", kHeading);
      break;
    case Screen::HowToPlay: {
      hud::text(c, {0, -200}, 36, s, Align::Center, "HOW TO PLAY", kHeading);
      float y = -140;
      for (const HelpLine& line : kHelp) {
        if (!line.text.empty()) hud::text(c, {0, y}, 16.8f, s, Align::Center, line.text, line.colour);
        y += 30;
      }
      // The controls sit 10 units below the bottom of the last help line.
      const float last = y - 30;
      hud::text(c, {0, last + 16.8f + 10}, 14, s, Align::Center,
                "MOVE: WASD / ARROWS      FIRE: SPACE      FOCUS (SLOW): SHIFT", {150, 150, 175, 210});
      break;
    }
    case Screen::Playing:
      break;
  }
}

void draw_value(canvas::Canvas& c, float s, Item item, float row, Rgba colour,
                const settings::Settings& settings) {
  if (is_slider(item)) {
    const float v = std::clamp(slider_value(item, settings), 0.0f, 1.0f);
    hud::bar(c, {4, row + 7}, 120, s, {60, 60, 80, 220});
    hud::bar(c, {4, row + 7}, v * 120.0f, s, colour);
    const long percent = std::lround(v * 100.0f);
    hud::text(c, {170, row}, 16, s, Align::Right, hud::join(std::to_string(percent), "%"), colour);
  } else if (item == Item::Fullscreen) {
    hud::text(c, {170, row}, 16, s, Align::Right, settings.fullscreen ? "ON" : "OFF", colour);
  } else if (item == Item::RenderScale) {
    const std::string_view name = settings::render_scale_name(settings.render_scale);
    hud::text(
        c, {170, row}, 16, s, Align::Right,
        settings.render_scale == settings::RenderScale::Auto ? std::string("AUTO") : hud::join(name, " %"),
        colour);
  }
}

}  // namespace

void render(canvas::Canvas& c, Point half, float s, Screen screen, std::size_t selected,
            const settings::Settings& settings) {
  const std::span<const Item> rows = items(screen);
  if (rows.empty()) return;
  const float n = static_cast<float>(rows.size());
  const float F = screen == Screen::HowToPlay ? 110.0f : -20.0f * n - 40.0f;

  c.begin_path();
  c.rect(-half.x * s, -half.y * s, 2.0f * half.x * s, 2.0f * half.y * s);
  c.fill(canvas::Paint::solid(Rgba{0, 0, 8, 170}.color()));

  draw_heading(c, s, screen, F);

  for (std::size_t j = 0; j < rows.size(); ++j) {
    const float row = F + 30.0f + 40.0f * static_cast<float>(j);
    const bool is_selected = j == selected;
    const Rgba colour = is_selected ? kSelected : kNormal;
    if (is_selected) hud::text(c, {-194, row}, 20, s, Align::Left, ">", colour);
    hud::text(c, {-170, row}, 20, s, Align::Left, label(rows[j]), colour);
    if (screen == Screen::Settings) draw_value(c, s, rows[j], row, colour, settings);
  }

  // Escape goes back from every screen but the title, which has nothing behind it.
  hud::text(c, {0, F + 50.0f + 40.0f * n}, 14, s, Align::Center,
            screen == Screen::Title ? "ARROWS TO SELECT   ENTER TO CONFIRM"
                                    : "ARROWS TO SELECT   ENTER TO CONFIRM   ESC TO GO BACK",
            {140, 140, 165, 200});
}

}  // namespace menu
