/*
 * Puts text lines and bars on the canvas, multiplying design units by the scale and leaving the
 * canvas transform alone, so its origin must already be at the playfield centre.
 */
#include "hud/draw.h"

#include "section/section.h"

#include <algorithm>

#include "hud/font.h"

namespace hud {

std::string join(std::initializer_list<std::string_view> parts) {
  std::size_t n = 0;
  for (std::string_view p : parts) n += p.size();
  std::string out;
  out.reserve(n);
  for (std::string_view p : parts) out.append(p);
  return out;
}

void text(canvas::Canvas& canvas, Point at, float size, float scale, canvas::Align align,
          std::string_view line, Rgba colour) {
  const auto id = font();
  if (!id) return;
  // Small windows scale the layout down, never the text below what can be read.
  const canvas::TextStyle style{*id, std::max(size * scale, kMinTextPixels), align};
  // Only the font size has a floor: at scale 0.5 a 12.8-unit line is drawn at 12 pixels, not 6.4,
  // while position and shadow offset still halve.
  const float x = at.x * scale;
  const float y = at.y * scale;
  const float shadow = 2.0f * scale;
  canvas.fill_text(x + shadow, y + shadow, line, canvas::Paint::solid(Rgba{0, 0, 0, 160}.color()), style);
  canvas.fill_text(x, y, line, canvas::Paint::solid(colour.color()), style);
}

void bar(canvas::Canvas& canvas, Point at, float width, float scale, Rgba colour) {
  // The negated comparison also turns away a NaN width, which `width <= 0.0f` would let through.
  if (!(width > 0.0f)) return;  // an empty bar covers nothing
  canvas.begin_path();
  canvas.rect(at.x * scale, at.y * scale, width * scale, 6.0f * scale);
  canvas.fill(canvas::Paint::solid(colour.color()));
}

Rgba route_colour(std::string_view name) {
  const section::Colour c = section::traits(section::parse(name)).colour;
  return {float(c.r), float(c.g), float(c.b)};
}

}  // namespace hud
