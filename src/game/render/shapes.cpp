/*
 * Builds rounded outlines and fills them with flat or gradient paint. One function computes the
 * closed path, and the body function calls it twice, first for the larger dark rim and then for
 * the lit body that covers all but its edge. Positions stay in design units until they enter a
 * path or a gradient, so outline and shading scale together.
 */
#include "game/render/shapes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace game::draw {

void wobbly_polygon(canvas::Path& path, float cx, float cy, float radius, int count, float angle,
                    float wobble, float scale) {
  assert(count >= 3 && count <= 64 && "wobbly_polygon: pass between 3 and 64 corners");
  // With asserts compiled out, this clamp is what keeps the indices inside the two 64-entry
  // arrays.
  count = std::clamp(count, 3, 64);
  float px[64] = {}, py[64] = {};
  for (int i = 0; i < count; ++i) {
    const float theta =
        angle + static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(count);
    // The sine makes five bulges around the outline: radius 10 with wobble 0.1 keeps corners
    // between 9 and 11 from the centre.
    const float r = radius * (1.0f + wobble * std::sin(5.0f * theta));
    px[i] = (cx + r * std::cos(theta)) * scale;
    py[i] = (cy + r * std::sin(theta)) * scale;
  }
  const int last = count - 1;
  // Starts at the midpoint between the last and first corners, which is also where the final curve
  // ends, so closing the path adds no straight edge.
  path.move_to(0.5f * (px[last] + px[0]), 0.5f * (py[last] + py[0]));
  for (int i = 0; i < count; ++i) {
    const int next = i == last ? 0 : i + 1;
    path.quad_to(px[i], py[i], 0.5f * (px[i] + px[next]), 0.5f * (py[i] + py[next]));
  }
  path.close();
}

hud::Rgba scaled(hud::Rgba c, float k) {
  // A channel of 220 with k = 1.25 would reach 275 and is held at 255.
  return {std::min(c.r * k, 255.0f), std::min(c.g * k, 255.0f), std::min(c.b * k, 255.0f), c.a};
}

void polygon_body(canvas::Canvas& canvas, float cx, float cy, float radius, int count, float angle,
                  float wobble, float scale, hud::Rgba colour) {
  canvas::Path rim;
  wobbly_polygon(rim, cx, cy, radius + 2.5f, count, angle, wobble, scale);
  canvas.fill(rim, canvas::Paint::solid(scaled(colour, 0.55f).color()));

  canvas::Path body;
  wobbly_polygon(body, cx, cy, radius, count, angle, wobble, scale);
  canvas.fill(body, canvas::Paint::linear((cx + 0.4f * radius) * scale, (cy + 0.85f * radius) * scale,
                                          (cx - 0.4f * radius) * scale, (cy - 0.85f * radius) * scale,
                                          scaled(colour, 1.25f).color(), scaled(colour, 0.75f).color()));
}

void glow(canvas::Canvas& canvas, float cx, float cy, float radius, float scale, hud::Rgba colour) {
  // The negated comparison also rejects a NaN radius, which `radius <= 0` would let through.
  if (!(radius > 0.0f)) return;
  canvas::Path disc;
  disc.circle(cx * scale, cy * scale, radius * scale);
  canvas.fill(disc, canvas::Paint::radial(cx * scale, cy * scale, 0.1f * radius * scale, radius * scale,
                                          colour.color(), colour.with_alpha(0).color()));
}

}  // namespace game::draw
