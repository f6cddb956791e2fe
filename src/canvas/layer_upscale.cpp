#include "canvas/layer_upscale.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace canvas {

namespace {

// The box an opaque fill of whole-pixel rectangles paints, when its rectangles together fill exactly their
// bounding box (the rectangles of one call do not overlap: a fill's rectangles are cut apart, or banded).
std::optional<PixelBox> painted_box(const DrawCall& c, const std::vector<Vertex>& v) {
  const auto* rects = std::get_if<PixelRects>(&c.strategy);
  if (c.kind != DrawKind::Fill || !rects || !rects->opaque) return std::nullopt;
  const VertexRange r = rects->rects;
  if (r.count == 0 || r.count % 6 != 0 || static_cast<std::size_t>(r.first) + r.count > v.size())
    return std::nullopt;
  float x0 = v[r.first].x, y0 = v[r.first].y, x1 = x0, y1 = y0;
  double area = 0;
  for (std::uint32_t i = r.first; i < r.first + r.count; i += 6) {
    // Top-left, top-right, bottom-right, ...: opposite corners are the first and the third.
    const Vertex& a = v[i];
    const Vertex& b = v[i + 2];
    x0 = std::min(x0, a.x);
    y0 = std::min(y0, a.y);
    x1 = std::max(x1, b.x);
    y1 = std::max(y1, b.y);
    area += static_cast<double>(b.x - a.x) * static_cast<double>(b.y - a.y);
  }
  const PixelBox box{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
  const bool whole = box.x0 == x0 && box.y0 == y0 && box.x1 == x1 && box.y1 == y1;
  if (!whole || box.x1 <= box.x0 || box.y1 <= box.y0 || area != static_cast<double>(box.area()))
    return std::nullopt;
  return box;
}

}  // namespace

std::optional<PixelBox> box_hidden_after_layer(const FrameGeometry& geometry, int width, int height) {
  if (!geometry.layer) return std::nullopt;
  std::optional<PixelBox> best;
  for (std::size_t i = geometry.layer->end_call; i < geometry.calls.size(); ++i) {
    std::optional<PixelBox> box = painted_box(geometry.calls[i], geometry.vertices);
    if (!box) continue;
    box->x0 = std::max(box->x0, 0);
    box->y0 = std::max(box->y0, 0);
    box->x1 = std::min(box->x1, width);
    box->y1 = std::min(box->y1, height);
    if (box->x1 <= box->x0 || box->y1 <= box->y0) continue;
    if (!best || box->area() > best->area()) best = box;
  }
  return best;
}

int upscale_boxes(const FrameGeometry& geometry, int width, int height, PixelBox (&out)[kMaxUpscaleBoxes]) {
  const PixelBox view{0, 0, width, height};
  const std::optional<PixelBox> hole = box_hidden_after_layer(geometry, width, height);
  if (!hole) {
    out[0] = view;
    return 1;
  }
  // Bands above and below the hole across the whole view, and the sides of the hole between them.
  int n = 0;
  const auto add = [&](PixelBox b) {
    if (b.x1 > b.x0 && b.y1 > b.y0) out[n++] = b;
  };
  add({0, 0, width, hole->y0});
  add({0, hole->y0, hole->x0, hole->y1});
  add({hole->x1, hole->y0, width, hole->y1});
  add({0, hole->y1, width, height});
  return n;
}

}  // namespace canvas
