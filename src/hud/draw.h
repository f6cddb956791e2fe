// Drawing helpers shared by the HUD and the menus: colours on the 0..255 scale, the shadowed text line,
// the flat bar, and the colour of each route name.
//
// Positions are design units with the origin at the playfield centre (x right, y down); `scale` is the
// playfield scale s of the window, and every position and size is multiplied by it when drawn.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "canvas/canvas.h"

namespace hud {

// Joins pieces of text into one line ("BEST " and "1234").
std::string join(std::initializer_list<std::string_view> parts);
template <class... Parts>
std::string join(const Parts&... parts) {
  return join({std::string_view(parts)...});
}

// A colour on the 0..255 scale of the drawing code; clamped and cut to 8 bits when it is drawn.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 255;

  Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  canvas::Color color() const { return canvas::Color::from_bytes(r, g, b, a); }
  bool operator==(const Rgba&) const = default;
};

// A position in design units.
struct Point {
  float x = 0, y = 0;
};

// A rectangle in design units.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The HUD's positions are given from the playfield's top-left corner; this moves one to the centred
// design space (the playfield is 960 x 720).
inline Point from_top_left(float x, float y) {
  return {x - 480.0f, y - 360.0f};
}

// The smallest font size drawn, in pixels: text stays readable in any window shape.
inline constexpr float kMinTextPixels = 12.0f;

// One line of text with its top at `at`: first a shadow (0, 0, 0, 160) 2 units right and down, then the
// text in `colour`; font size = size x scale, at least kMinTextPixels. Does nothing when the HUD font is
// not loaded.
void text(canvas::Canvas& canvas, Point at, float size, float scale, canvas::Align align,
          std::string_view line, Rgba colour);

// A filled rectangle `width` units wide and 6 high with its top-left corner at `at`.
void bar(canvas::Canvas& canvas, Point at, float width, float scale, Rgba colour);

// The colour of a section's name (section::Traits::colour) for its subtitle. Alpha 255.
Rgba route_colour(std::string_view name);

}  // namespace hud
