// Tessellator: turns paths into triangles for stencil-then-cover drawing (see canvas/geometry.h).
//
// Curves and ellipses are flattened in window pixels after the transform, so that a small circle gets a
// few segments and a large one many, always within `kTolerance` of the true curve.
//   - fill: each contour becomes a triangle fan from its first point; the fan's signed areas add up to
//     the winding number in the stencil. The cover is one bounding quad per contour, or one for the
//     whole path when that is smaller. The stencil is skipped when no pixel can be painted twice or
//     wrongly: a path of a single convex contour, or an opaque path of convex contours all wound the
//     same way (their non-zero fill is their union, without holes, and painting an opaque pixel twice
//     shows nothing).
//   - stroke: a quad per segment, a miter wedge at each join (a bevel past the miter limit), and
//     round caps as half discs. Translucent strokes go through the stencil so that the overlapping
//     pieces blend once; opaque ones are drawn directly.
//
// Ownership: keeps scratch arrays (reused, never shrunk). One thread at a time.
#pragma once

#include <vector>

#include "canvas/canvas.h"
#include "canvas/geometry.h"
#include "canvas/path.h"

namespace canvas {

// Largest distance, in window pixels, between a flattened curve and the true curve.
inline constexpr float kTolerance = 0.25f;

// Segments used for a full circle of `radius` window pixels: a multiple of 4 from 8 to 1024.
int circle_segments(float radius);

class Tessellator {
 public:
  // Both append one draw call (nothing for an empty or degenerate path) and its vertices to `out`.
  void fill(const Path& path, const Paint& paint, const Transform& t, FrameGeometry& out);
  void stroke(const Path& path, const Paint& paint, const Transform& t, FrameGeometry& out);

 private:
  struct Point {
    float x, y;
  };
  struct Contour {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool closed = false;
    bool finite = true;    // every coordinate is a number
    bool ellipse = false;  // convex by construction
    float min_x, min_y, max_x, max_y;
  };

  void flatten(const Path& path, const Transform& t);
  void begin_contour(float x, float y);
  void add_point(float x, float y);
  void end_contour(bool closed);
  void add_ellipse(float cx, float cy, float rx, float ry);
  bool convex(const Contour& c) const;
  const std::vector<Point>& unit_circle(int segments);

  void stroke_contour(const Contour& c, float half_width, LineCap cap, std::vector<Vertex>& v);
  void add_round_cap(Point p, float dx, float dy, float half_width, std::vector<Vertex>& v);

  std::vector<Point> points_;
  std::vector<Contour> contours_;
  bool open_ = false;                        // a contour is being collected
  Point start_{0, 0};                        // where the current (or last closed) contour began
  std::vector<Point> clean_;                 // a stroke contour without repeated points
  std::vector<std::vector<Point>> circles_;  // unit circles by segment count
};

}  // namespace canvas
