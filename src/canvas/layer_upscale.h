// Where a scaled layer is scaled up: the view, less the largest box that an opaque fill drawn after the
// layer hides wholly (the panel of a results screen). A software renderer spends as much on each pixel
// scaled up as on a flat fill, so the pixels such a fill paints over anyway are left out.
//
//   PixelBox boxes[kMaxUpscaleBoxes];
//   const int n = upscale_boxes(geometry, width, height, boxes);  // draw the scaled-up layer into each
//
// Plain functions of the frame's geometry (canvas/geometry.h).
#pragma once

#include <optional>

#include "canvas/geometry.h"

namespace canvas {

// Whole window pixels, y downwards: [x0, x1) by [y0, y1).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  long area() const { return static_cast<long>(x1 - x0) * static_cast<long>(y1 - y0); }
  bool operator==(const PixelBox&) const = default;
};

inline constexpr int kMaxUpscaleBoxes = 4;

// The largest box within the view (`width` by `height`) wholly painted by one opaque fill of whole-pixel
// rectangles drawn after the frame's layer; none when the frame has no layer or no such fill.
std::optional<PixelBox> box_hidden_after_layer(const FrameGeometry& geometry, int width, int height);

// The view less the box hidden after the layer, as up to kMaxUpscaleBoxes boxes that do not overlap, written
// to `out`; returns how many.
int upscale_boxes(const FrameGeometry& geometry, int width, int height, PixelBox (&out)[kMaxUpscaleBoxes]);

}  // namespace canvas
