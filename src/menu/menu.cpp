/*
 * Draws one menu screen per call, wholly from its arguments, and keeps nothing between frames. The
 * row list comes from the menu model and its length feeds the layout, which places the heading,
 * rows, footer and panel in design units. These are multiplied by the scale only when a shape or
 * text is drawn. Painting runs from back to front: dimming backdrop, panel, heading, rows with
 * their values or bindings, then the footer. Changing that order would hide text under the panel.
 */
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
constexpr Rgba kFooter{140, 140, 165, 200};
constexpr Rgba kPanel{10, 10, 24, 255};
constexpr Rgba kPanelEdge{70, 70, 100, 255};

struct HelpLine {
  std::string_view text;
  Rgba colour;
};

constexpr Rgba kHelpText{200, 200, 220, 230};
// Each entry advances the page by 26 units, and an empty one is a paragraph gap. Lines are not
// wrapped, so a sentence is split over two entries by hand.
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

// Where a screen's pieces go, in design units from the playfield centre.
struct Layout {
  float heading = 0;  // top of the heading
  float first_row = 0;
  float row_step = 40;
  float footer = 0;
  // Half the width: the panel spans from minus this to plus this around the centre.
  float panel_half_width = 300;
};

// Picks fixed positions for screens with their own text blocks and computes the rest from the row
// count, so a menu stays centred as rows are added.
Layout layout_of(Screen screen, std::size_t rows) {
  const float n = static_cast<float>(rows);
  switch (screen) {
    case Screen::HowToPlay:
      // The single BACK row sits at 160, below the help text and the control lines that
      // draw_heading stacks from the top.
      return {-214, 160, 40, 220, 460};
    case Screen::Controls:
      // Fourteen rows of 28 units run from -250 to 142, the rebinding message follows at 148 and
      // the footer at 190. One more row would push the message onto the footer.
      return {-326, -250, 28, 190, 410};
    case Screen::Calibrate:
      // This screen has no rows, so the first row and row step go unused here.
      return {-200, 0, 40, 100, 330};
    default: {
      // Each added row lifts the top by 20 units and lowers the footer by 20. With the 11 settings
      // rows F is -260: heading at -330, rows from -230 to 170, footer at 230. A twelfth would put
      // the panel's top at -368, past the playfield edge at -360.
      const float F = -20.0f * n - 40.0f;
      // The title's heading starts 50 units higher than the others to make room for its larger
      // text and the line beneath it.
      return {screen == Screen::Title ? F - 120 : F - 70, F + 30, 40, F + 50 + 40 * n, 300};
    }
  }
}

// The opaque panel under a screen's text: nothing of play shows through it.
void draw_panel(canvas::Canvas& c, float s, const Layout& L) {
  // The heading and footer values are the tops of their texts, so the lower margin is larger: its
  // 30 units also have to hold the 14-unit footer.
  const float top = L.heading - 18, bottom = L.footer + 30;
  const float w = L.panel_half_width;
  c.begin_path();
  c.rect(-w * s, top * s, 2 * w * s, (bottom - top) * s);
  c.fill(canvas::Paint::solid(kPanel.color()));
  c.stroke(canvas::Paint::solid(kPanelEdge.color()).with_width(1.5f * s));
}

// Only positive values need a sign added, as to_string already writes the minus: 15 gives "+15
// MS", -10 gives "-10 MS" and 0 gives "0 MS".
std::string signed_ms(int ms) {
  const std::string number = std::to_string(ms);
  return hud::join(ms > 0 ? "+" : "", number, " MS");
}

// Besides the heading, this draws the text of a screen that belongs to no row. The switch names
// every Screen value and has no default, so a new screen needs its own case.
void draw_heading(canvas::Canvas& c, float s, Screen screen, const Layout& L, const View& view) {
  switch (screen) {
    case Screen::Title:
      hud::text(c, {0, L.heading}, 54, s, Align::Center, "LUMAREL", {255, 220, 120, 255});
      hud::text(c, {0, L.heading + 54 + 8}, 14, s, Align::Center,
                "AN ALBUM IN THREE ACTS. THE MUSIC IS LISTENING.", {150, 170, 190, 220});
      break;
    case Screen::Paused:
      hud::text(c, {0, L.heading}, 36, s, Align::Center, "PAUSED", kHeading);
      break;
    case Screen::Settings:
      hud::text(c, {0, L.heading}, 36, s, Align::Center, "SETTINGS", kHeading);
      break;
    case Screen::ConfirmQuit:
      hud::text(c, {0, L.heading}, 36, s, Align::Center, "QUIT TO TITLE?", kHeading);
      hud::text(c, {0, L.heading + 48}, 16, s, Align::Center, "THE RUN SO FAR WILL BE LOST.", kNormal);
      break;
    case Screen::Controls:
      hud::text(c, {0, L.heading}, 30, s, Align::Center, "CONTROLS", kHeading);
      // The column titles share their x positions, -60 and 210, with the texts in draw_binding;
      // move them together.
      hud::text(c, {-60, L.first_row - 26}, 13, s, Align::Left, "KEYBOARD", kFooter);
      hud::text(c, {210, L.first_row - 26}, 13, s, Align::Left, "GAMEPAD", kFooter);
      break;
    case Screen::Calibrate: {
      hud::text(c, {0, L.heading}, 36, s, Align::Center, "CALIBRATE", kHeading);
      hud::text(c, {0, -130}, 18, s, Align::Center, hud::join("TAP ", view.fire, " ON EVERY CLICK YOU HEAR"),
                kSelected);
      // Tests whether an offset is present, not its value, so a measured offset of 0 still
      // replaces the tap count.
      if (view.calibrated_ms) {
        hud::text(c, {0, -70}, 20, s, Align::Center,
                  hud::join("AUDIO OFFSET SET TO ", signed_ms(*view.calibrated_ms)), kHeading);
      } else {
        hud::text(
            c, {0, -70}, 20, s, Align::Center,
            hud::join("TAPS ", std::to_string(view.taps), " OF AT LEAST ", std::to_string(view.taps_needed)),
            kNormal);
      }
      hud::text(c, {0, -20}, 14, s, Align::Center,
                "THE GAME THEN TIMES ITS BEATS TO THE MUSIC AS YOU HEAR IT", kFooter);
      break;
    }
    case Screen::HowToPlay: {
      hud::text(c, {0, L.heading}, 36, s, Align::Center, "HOW TO PLAY", kHeading);
      float y = -160;
      for (const HelpLine& line : kHelp) {
        if (!line.text.empty()) hud::text(c, {0, y}, 16.8f, s, Align::Center, line.text, line.colour);
        y += 26;
      }
      // Nine help entries bring y from -160 to 74, and this gap makes it 78. Control lines then
      // follow every 22 units, so four fit (78 to 144) before the BACK row at 160.
      y += 4;
      for (const std::string& line : view.controls) {
        hud::text(c, {0, y}, 14, s, Align::Center, line, {150, 150, 175, 230});
        y += 22;
      }
      break;
    }
    case Screen::Playing:
      break;
  }
}

// Values end at x = 170, right-aligned. Items that match no branch, such as CALIBRATE or BACK,
// have no value and draw nothing.
void draw_value(canvas::Canvas& c, float s, Item item, float row, Rgba colour,
                const settings::Settings& settings, const View& view) {
  const auto on_off = [](bool on) { return on ? "ON" : "OFF"; };
  if (is_slider(item)) {
    // Clamping keeps the filled part within its 120-unit track even if the stored setting is out
    // of range. A value of 0.7 fills 84 units.
    const float v = std::clamp(slider_value(item, settings), 0.0f, 1.0f);
    hud::bar(c, {4, row + 7}, 120, s, {60, 60, 80, 220});
    hud::bar(c, {4, row + 7}, v * 120.0f, s, colour);
    // Rounding hides the float error of repeated 0.1 steps: 0.6999 shows as 70%, where truncating
    // would show 69%.
    const long percent = std::lround(v * 100.0f);
    hud::text(c, {170, row}, 16, s, Align::Right, hud::join(std::to_string(percent), "%"), colour);
  } else if (item == Item::Fullscreen) {
    hud::text(c, {170, row}, 16, s, Align::Right, on_off(settings.fullscreen), colour);
  } else if (item == Item::ReduceFlashing) {
    hud::text(c, {170, row}, 16, s, Align::Right, on_off(settings.reduce_flashing), colour);
  } else if (item == Item::Assist) {
    hud::text(
        c, {170, row}, 16, s, Align::Right,
        view.assist_next_run ? hud::join(on_off(settings.assist), " NEXT RUN") : on_off(settings.assist),
        colour);
  } else if (item == Item::AudioOffset) {
    hud::text(c, {170, row}, 16, s, Align::Right, signed_ms(settings.audio_offset_ms), colour);
  } else if (item == Item::RenderScale) {
    const std::string_view name = settings::render_scale_name(settings.render_scale);
    hud::text(
        c, {170, row}, 16, s, Align::Right,
        settings.render_scale == settings::RenderScale::Auto ? std::string("AUTO") : hud::join(name, " %"),
        colour);
  }
}

// Indexes the view's two 12-entry arrays without a check, so the control must be 0 to 11, which is
// the range bound_control returns.
void draw_binding(canvas::Canvas& c, float s, std::size_t control, float row, Rgba colour, const View& view) {
  // An empty optional never equals an index, so no row shows the prompt unless a capture is
  // running. The prompt replaces both columns.
  if (view.capturing == control) {
    hud::text(c, {-60, row}, 16, s, Align::Left, "PRESS A KEY OR BUTTON", kSelected);
    return;
  }
  hud::text(c, {-60, row}, 16, s, Align::Left, view.keys[control].empty() ? "-" : view.keys[control], colour);
  hud::text(c, {210, row}, 16, s, Align::Left, view.buttons[control].empty() ? "-" : view.buttons[control],
            colour);
}

}  // namespace

std::string footer(Screen screen, const View& view) {
  switch (screen) {
    case Screen::Title:
      return hud::join(view.select, " TO SELECT   ", view.confirm, " TO CONFIRM");
    case Screen::Calibrate:
      return hud::join(view.back, " TO GO BACK");
    case Screen::Controls:
      // While a key or button is awaited, only the cancel prompt is shown.
      if (view.capturing) return hud::join(view.cancel, " TO CANCEL");
      return hud::join(view.select, " TO SELECT   ", view.confirm, " TO CHANGE   ", view.back, " TO GO BACK");
    default:
      return hud::join(view.select, " TO SELECT   ", view.confirm, " TO CONFIRM   ", view.back,
                       " TO GO BACK");
  }
}

void render(canvas::Canvas& c, Point half, float s, Screen screen, std::size_t selected,
            const settings::Settings& settings, const View& view) {
  if (screen == Screen::Playing) return;
  const std::span<const Item> rows = items(screen);
  const Layout L = layout_of(screen, rows.size());

  // The origin is the playfield centre, so the rectangle starts at minus half and spans twice
  // half. Its alpha of 170 dims the picture behind without hiding it.
  c.begin_path();
  c.rect(-half.x * s, -half.y * s, 2.0f * half.x * s, 2.0f * half.y * s);
  c.fill(canvas::Paint::solid(Rgba{0, 0, 8, 170}.color()));
  draw_panel(c, s, L);

  draw_heading(c, s, screen, L, view);

  const bool controls = screen == Screen::Controls;
  // CONTROLS starts its labels further left and in smaller type to fit two binding columns. The
  // marker, 24 units further left at -354, stays inside the panel's edge at -410.
  const float label_x = controls ? -330.0f : -170.0f;
  const float size = controls ? 16.0f : 20.0f;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const float row = L.first_row + L.row_step * static_cast<float>(j);
    const bool is_selected = j == selected;
    const Rgba colour = is_selected ? kSelected : kNormal;
    if (is_selected) hud::text(c, {label_x - 24, row}, size, s, Align::Left, ">", colour);
    hud::text(c, {label_x, row}, size, s, Align::Left, label(rows[j]), colour);
    if (screen == Screen::Settings) draw_value(c, s, rows[j], row, colour, settings, view);
    // RESTORE DEFAULTS and BACK are on this screen too but have no bound control, so they get a
    // label only.
    if (const auto control = bound_control(rows[j]); controls && control)
      draw_binding(c, s, *control, row, colour, view);
  }
  // Placed from the row count, so it stays just below the last row.
  if (controls && !view.message.empty()) {
    hud::text(c, {0, L.first_row + L.row_step * static_cast<float>(rows.size()) + 6}, 15, s, Align::Center,
              view.message, {255, 220, 120, 255});
  }

  hud::text(c, {0, L.footer}, 14, s, Align::Center, footer(screen, view), kFooter);
}

}  // namespace menu
