// Line boxes of recorded text, measured with the real HUD font, for tests that check that lines of text
// stay clear of one another and of shapes.
#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "canvas/font/embedded_font.h"
#include "canvas/font_set.h"
#include "canvas/recording_canvas.h"

namespace hud::testing {

// A rectangle in window pixels (the recorded transform applied).
struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
  std::string text;  // the line, for messages

  bool intersects(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
};

// The box of every line drawn in `rec` with the HUD font: from the font's ascender line to its descender
// line, as wide as the shaped line, and reaching over the line's own shadow (2 units right and down at
// `scale`). The shadows themselves are not listed.
inline std::vector<Box> text_boxes(const canvas::RecordingCanvas& rec, float scale) {
  static canvas::FontSet fonts = [] {
    canvas::FontSet f;
    (void)f.add(canvas::font::inter_bold());  // id 0, as in every canvas that registered only the HUD font
    return f;
  }();
  const canvas::Color shadow = canvas::Color::from_bytes(0, 0, 0, 160);
  std::vector<Box> out;
  for (const canvas::TextOp* op : rec.texts()) {
    if (op->paint.inner == shadow) continue;
    const canvas::ShapedLine* line = fonts.shape(canvas::FontId{0}, op->style.size, op->text);
    if (line == nullptr) continue;
    float left = op->x;
    if (op->style.align == canvas::Align::Center) left -= line->width / 2.0f;
    if (op->style.align == canvas::Align::Right) left -= line->width;
    const canvas::Transform& t = op->transform;
    Box b;
    b.left = t.apply_x(left);
    b.right = t.apply_x(left + line->width + 2.0f * scale);
    b.top = t.apply_y(op->y);
    b.bottom = t.apply_y(op->y + line->ascender + line->descender + 2.0f * scale);
    b.text = op->text;
    out.push_back(std::move(b));
  }
  return out;
}

// The bounds of a path of moves and lines (rectangles, polylines), before the transform.
inline Box bounds_of(const canvas::Path& path) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  Box b{inf, inf, -inf, -inf, {}};
  const auto c = path.coords();
  for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
    b.left = std::min(b.left, c[i]);
    b.right = std::max(b.right, c[i]);
    b.top = std::min(b.top, c[i + 1]);
    b.bottom = std::max(b.bottom, c[i + 1]);
  }
  return b;
}

}  // namespace hud::testing
