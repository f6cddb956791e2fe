#include "canvas/tessellator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace canvas {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Points closer than this (window pixels) are one point for strokes.
constexpr float kSamePoint = 1e-3f;
// Half the width of an anti-aliasing fringe, window pixels.
constexpr float kFringe = 0.5f;
// How far a fringe corner may stretch along its miter, in fringe half-widths squared.
constexpr float kFringeMiterLimit = 16.0f;
// Up to this many contours are checked for being apart from each other (the check sorts them).
constexpr int kMaxApartContours = 256;
// A ramped fan's corners: a turn whose cosine is at least this is gentle (under 15 degrees); a sharper one
// needs the line from the centre near the corner's bisector: where they part by an angle phi, a pixel at
// the corner may take the farther edge's coverage, off by up to 2 sin(phi) sin(turn / 2) per pixel of
// distance, which must stay within what a gentle turn may be off (2 sin(7.5 degrees)).
constexpr float kGentleTurn = 0.966f;
constexpr float kCornerError = 0.261f;
// Up to this many contours of a translucent union are checked one by one for overlapping another (pairs
// that overlap in x are compared, all of them when the contours crowd together).
constexpr int kMaxAloneContours = 512;
// A radial gradient's transparent centre is cut out of a rectangle only from this radius on.
constexpr float kMinCutoutRadius = 16.0f;
// Translucent strokes from this half-width on (window pixels) claim their wholly covered pixels first.
constexpr float kWideStroke = 1.5f;
// A stroke's join is mitered within its segments' quads when it turns by at most this much (the cosine
// of 60 degrees: the miter reaches 1.15 half-widths out).
constexpr float kMiterJoinCos = 0.5f;
// A coordinate this close to a whole number (window pixels) is on the pixel edge.
constexpr float kOnPixel = 1e-3f;

bool on_pixel(float x) {
  return std::fabs(x - std::round(x)) <= kOnPixel;
}

float mean_scale(const Transform& t) {
  return std::sqrt(std::fabs(t.scale_x * t.scale_y));
}

// Clamped to 0..1; NaN counts as 0, so that a broken colour draws nothing rather than garbage.
float unit(float v) {
  return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

void premultiply(const Color& c, float out[4]) {
  const float a = unit(c.a);
  out[0] = unit(c.r) * a;
  out[1] = unit(c.g) * a;
  out[2] = unit(c.b) * a;
  out[3] = a;
}

bool opaque(const Paint& p) {
  return p.inner.a >= 1.0f && (p.kind == PaintKind::Solid || p.outer.a >= 1.0f);
}

void push(std::vector<Vertex>& v, float x, float y, float coverage = 1.0f) {
  v.push_back(Vertex{x, y, 0, 0, coverage});
}

void push_triangle(std::vector<Vertex>& v, float ax, float ay, float bx, float by, float cx, float cy,
                   float coverage = 1.0f) {
  push(v, ax, ay, coverage);
  push(v, bx, by, coverage);
  push(v, cx, cy, coverage);
}

void push_quad(std::vector<Vertex>& v, float x0, float y0, float x1, float y1) {
  push_triangle(v, x0, y0, x1, y0, x1, y1);
  push_triangle(v, x0, y0, x1, y1, x0, y1);
}

std::uint32_t size32(const std::vector<Vertex>& v) {
  return static_cast<std::uint32_t>(v.size());
}

// Appends `from` to `v`; the range it takes there.
VertexRange append(const std::vector<Vertex>& from, std::vector<Vertex>& v) {
  const VertexRange range{size32(v), size32(from)};
  v.insert(v.end(), from.begin(), from.end());
  return range;
}

// An axis-aligned quad in the layout of PixelRects, every corner at gradient position `t`.
void push_rect(std::vector<Vertex>& v, float x0, float y0, float x1, float y1, float t) {
  const Vertex a{x0, y0, t, 0, 1}, b{x1, y0, t, 0, 1}, c{x1, y1, t, 0, 1}, d{x0, y1, t, 0, 1};
  v.insert(v.end(), {a, b, c, a, c, d});
}

}  // namespace

DrawPaint to_draw_paint(const Paint& paint, const Transform& t) {
  DrawPaint d;
  d.kind = paint.kind;
  premultiply(paint.inner, d.inner);
  premultiply(paint.kind == PaintKind::Solid ? paint.inner : paint.outer, d.outer);
  d.start_x = t.apply_x(paint.start_x);
  d.start_y = t.apply_y(paint.start_y);
  d.end_x = t.apply_x(paint.end_x);
  d.end_y = t.apply_y(paint.end_y);
  const float s = mean_scale(t);
  d.inner_radius = std::max(paint.inner_radius, 0.0f) * s;
  d.outer_radius = std::max(paint.outer_radius * s, d.inner_radius);
  return d;
}

int circle_segments(float radius, float tolerance) {
  if (!(radius > tolerance)) return 8;
  if (!(radius < 1e6f)) return 1024;  // also catches infinity
  // The chord of an arc of angle a sits r(1 - cos(a/2)) inside the circle.
  const float a = 2.0f * std::acos(1.0f - tolerance / radius);
  int n = static_cast<int>(std::ceil(2.0f * kPi / a));
  n = (n + 3) / 4 * 4;
  return std::clamp(n, 8, 1024);
}

const std::vector<Tessellator::Point>& Tessellator::unit_circle(int segments) {
  if (circles_.size() <= static_cast<std::size_t>(segments)) circles_.resize(segments + 1);
  auto& c = circles_[segments];
  if (c.empty()) {
    c.reserve(segments);
    for (int i = 0; i < segments; ++i) {
      const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments);
      c.push_back(Point{std::cos(a), std::sin(a)});
    }
  }
  return c;
}

void Tessellator::begin_contour(float x, float y) {
  if (open_) end_contour(false);
  Contour c;
  c.first = static_cast<std::uint32_t>(points_.size());
  c.min_x = c.max_x = x;
  c.min_y = c.max_y = y;
  c.finite = std::isfinite(x) && std::isfinite(y);
  contours_.push_back(c);
  open_ = true;
  start_ = Point{x, y};
  points_.push_back(start_);
}

void Tessellator::add_point(float x, float y) {
  Contour& c = contours_.back();
  if (!std::isfinite(x) || !std::isfinite(y)) c.finite = false;
  c.min_x = std::min(c.min_x, x);
  c.max_x = std::max(c.max_x, x);
  c.min_y = std::min(c.min_y, y);
  c.max_y = std::max(c.max_y, y);
  points_.push_back(Point{x, y});
}

void Tessellator::end_contour(bool closed) {
  if (!open_) return;
  Contour& c = contours_.back();
  c.count = static_cast<std::uint32_t>(points_.size()) - c.first;
  c.closed = closed;
  // A contour with a coordinate that is not a number would draw garbage: it is dropped.
  if (!c.finite) {
    points_.resize(c.first);
    contours_.pop_back();
  }
  open_ = false;
}

void Tessellator::add_ellipse(float cx, float cy, float rx, float ry) {
  if (open_) end_contour(false);
  const int n = circle_segments(std::max(std::fabs(rx), std::fabs(ry)));
  const auto& unit = unit_circle(n);
  begin_contour(cx + rx, cy);
  for (int i = 1; i < n; ++i) add_point(cx + rx * unit[i].x, cy + ry * unit[i].y);
  Contour& e = contours_.back();
  e.ellipse = true;
  e.cx = cx;
  e.cy = cy;
  e.rx = std::fabs(rx);
  e.ry = std::fabs(ry);
  end_contour(true);
}

void Tessellator::flatten(const Path& path, const Transform& t) {
  points_.clear();
  contours_.clear();
  open_ = false;
  bool have_start = false;  // a closed contour leaves its start as the current point
  auto coords = path.coords();
  std::size_t k = 0;
  for (Verb verb : path.verbs()) {
    const float* c = coords.data() + k;
    k += coord_count(verb);
    switch (verb) {
      case Verb::MoveTo:
        begin_contour(t.apply_x(c[0]), t.apply_y(c[1]));
        break;
      case Verb::LineTo: {
        const float x = t.apply_x(c[0]), y = t.apply_y(c[1]);
        if (!open_) {
          begin_contour(have_start ? start_.x : x, have_start ? start_.y : y);
          if (!have_start) break;
        }
        add_point(x, y);
        break;
      }
      case Verb::QuadTo: {
        const float cx = t.apply_x(c[0]), cy = t.apply_y(c[1]);
        const float x = t.apply_x(c[2]), y = t.apply_y(c[3]);
        if (!open_) begin_contour(have_start ? start_.x : cx, have_start ? start_.y : cy);
        const Point p0 = points_.back();
        const float ddx = p0.x - 2 * cx + x, ddy = p0.y - 2 * cy + y;
        // The chord error of a quadratic with n equal steps is |p0 - 2c + p1| / (4 n^2).
        const float dd = std::sqrt(ddx * ddx + ddy * ddy);
        const float steps = std::ceil(std::sqrt(dd / (4.0f * kTolerance)));
        // Not a number or huge (a broken control point): one step, and the contour check drops NaN.
        const int n = steps >= 1.0f && steps <= 256.0f ? static_cast<int>(steps) : steps > 256.0f ? 256 : 1;
        for (int i = 1; i <= n; ++i) {
          const float s = static_cast<float>(i) / static_cast<float>(n), r = 1.0f - s;
          add_point(r * r * p0.x + 2 * r * s * cx + s * s * x, r * r * p0.y + 2 * r * s * cy + s * s * y);
        }
        break;
      }
      case Verb::Close:
        if (open_) {
          end_contour(true);
          have_start = true;
        }
        break;
      case Verb::Ellipse:
        add_ellipse(t.apply_x(c[0]), t.apply_y(c[1]), c[2] * t.scale_x, c[3] * t.scale_y);
        have_start = false;
        break;
    }
    if (verb == Verb::MoveTo) have_start = true;
  }
  end_contour(false);
}

bool Tessellator::convex(const Contour& c) const {
  // Convex when every turn goes the same way and the outline runs round only once (the direction of x
  // and of y each flips at most twice): a pentagram turns one way too, but twice round.
  if (c.count < 3) return false;
  const Point* p = points_.data() + c.first;
  const std::uint32_t n = c.count;
  int sign = 0, x_flips = 0, y_flips = 0;
  float last_dx = 0, last_dy = 0;
  for (std::uint32_t i = 0; i < n + 1; ++i) {
    const Point a = p[i % n], b = p[(i + 1) % n], d = p[(i + 2) % n];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float cross = dx * (d.y - b.y) - dy * (d.x - b.x);
    if (cross > 1e-6f || cross < -1e-6f) {
      const int s = cross > 0 ? 1 : -1;
      if (sign != 0 && s != sign) return false;
      sign = s;
    }
    if (i < n) {
      if (dx != 0) {
        if (last_dx != 0 && (dx > 0) != (last_dx > 0)) ++x_flips;
        last_dx = dx;
      }
      if (dy != 0) {
        if (last_dy != 0 && (dy > 0) != (last_dy > 0)) ++y_flips;
        last_dy = dy;
      }
    }
  }
  // Close the loop of direction changes: from the last direction back to the first.
  float first_dx = 0, first_dy = 0;
  for (std::uint32_t i = 0; i < n && (first_dx == 0 || first_dy == 0); ++i) {
    const Point a = p[i], b = p[(i + 1) % n];
    if (first_dx == 0 && b.x != a.x) first_dx = b.x - a.x;
    if (first_dy == 0 && b.y != a.y) first_dy = b.y - a.y;
  }
  if (first_dx != 0 && last_dx != 0 && (first_dx > 0) != (last_dx > 0)) ++x_flips;
  if (first_dy != 0 && last_dy != 0 && (first_dy > 0) != (last_dy > 0)) ++y_flips;
  return sign != 0 && x_flips <= 2 && y_flips <= 2;
}

void Tessellator::push_strip(std::vector<Vertex>& v, Point a, Point b, Point c, Point d, float coverage) {
  push_triangle(v, a.x, a.y, b.x, b.y, c.x, c.y, coverage);
  v[v.size() - 1].coverage = 0;
  push(v, a.x, a.y, coverage);
  push(v, c.x, c.y, 0);
  push(v, d.x, d.y, 0);
}

// An ellipse as one quad reaching `grow` beyond it (half a pixel: its fringe); the texel coordinates are
// the unit disc's, so
// that the shader finds the edge (at distance 1) and its coverage. `turn` orders the corners so that the
// quad winds the way the ellipse does.
void Tessellator::push_disc(std::vector<Vertex>& v, float cx, float cy, float rx, float ry, int turn,
                            float coverage, float grow) {
  const float ex = rx + grow, ey = ry + grow;
  const float ux = ex / std::max(rx, 1e-6f), uy = ey / std::max(ry, 1e-6f);
  const Vertex a{cx - ex, cy - ey, -ux, -uy, coverage}, b{cx + ex, cy - ey, ux, -uy, coverage};
  const Vertex c{cx + ex, cy + ey, ux, uy, coverage}, d{cx - ex, cy + ey, -ux, uy, coverage};
  // a, b, c, d has a positive signed area (x right, y down).
  if (turn >= 0) {
    v.insert(v.end(), {a, b, c, a, c, d});
  } else {
    v.insert(v.end(), {a, c, b, a, d, c});
  }
}

// Per-vertex offsets of a closed outline for its fringe: moving point i by dm_i moves both edges at i
// half a pixel outwards. `turn` is the outline's direction (+1 or -1, the sign of its signed area).
void Tessellator::fringe_offsets(const std::vector<Point>& p, int turn) {
  const std::size_t n = p.size();
  offsets_.resize(n);
  const auto outward = [&](std::size_t i) {
    const Point a = p[i], b = p[(i + 1) % n];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    const float k = static_cast<float>(turn) / len;
    return Point{dy * k, -dx * k};
  };
  Point n0 = outward(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const Point n1 = outward(i);
    float mx = 0.5f * (n0.x + n1.x), my = 0.5f * (n0.y + n1.y);
    const float d2 = mx * mx + my * my;
    // The miter of the two edge offsets; very sharp corners are cut short rather than spiking.
    const float scale = d2 > 1e-6f ? std::min(1.0f / d2, kFringeMiterLimit) : 0.0f;
    offsets_[i] = Point{mx * scale * kFringe, my * scale * kFringe};
    n0 = n1;
  }
}

bool Tessellator::push_point(const Contour& c, std::vector<Vertex>& v, float grow) const {
  const float reach = c.rx + kFringe, size = 2.0f * (c.rx + grow);
  if (c.rx != c.ry || !(c.rx > kFringe) || !(2.0f * reach <= point_size_)) return false;
  if (!(c.cx - reach >= 0 && c.cy - reach >= 0 && c.cx + reach <= view_w_ && c.cy + reach <= view_h_))
    return false;
  v.push_back(Vertex{c.cx, c.cy, size, (c.rx + grow) / c.rx, 1.0f});
  return true;
}

// One piece of every contour that overlaps another (`overlapping`) or of every one that does not: its fan
// shrunk to full coverage, its fringe, or both. An ellipse is its own disc (the shader works out its
// edge), for its full coverage only the quad of the disc half a pixel smaller, which holds every pixel
// the disc covers wholly; with `sprites`, a disc that may be a point sprite goes there instead.
void Tessellator::push_pieces(std::vector<Vertex>& v, Piece piece, bool overlapping,
                              std::vector<Vertex>* sprites) {
  for (std::size_t i = 0; i < contours_.size(); ++i) {
    const Contour& c = contours_[i];
    if (c.count < 3 || (overlapping_[i] != 0) != overlapping) continue;
    if (c.ellipse) {
      if (sprites && push_point(c, *sprites, piece == Piece::ShrunkFan ? -kFringe : kFringe)) continue;
      if (piece != Piece::ShrunkFan)
        push_disc(v, c.cx, c.cy, c.rx, c.ry, c.turn, 1.0f);
      else if (c.rx > kFringe && c.ry > kFringe)
        push_disc(v, c.cx, c.cy, c.rx, c.ry, c.turn, 1.0f, -kFringe);
      continue;
    }
    clean_contour(c);
    if (clean_.size() < 3 || c.turn == 0) continue;
    fringe_offsets(clean_, c.turn);
    if (piece == Piece::Whole && push_ramped_fan(c, v)) continue;
    if (piece != Piece::Fringe) push_shrunk_fan(c, v);
    if (piece != Piece::ShrunkFan) push_fringe(clean_, v);
  }
}

// The fan of `clean_` (contour `c`) from its centre (the mean of its points for a convex one), grown by
// half a pixel (`offsets_`) to where a fringe would end: each triangle has one edge of the outline, and
// its coverage is the distance to that edge plus half a pixel, 0 on the grown edge and more than 1 inside
// (the shader clamps it). It draws the fill and its fringe at once, with a third of the triangles. False,
// with nothing added, when a grown triangle would turn the wrong way (a notch narrower than the fringe)
// or a sharp corner lies off the line from the centre (a long thin rectangle).
bool Tessellator::push_ramped_fan(const Contour& c, std::vector<Vertex>& v) {
  const std::size_t n = clean_.size();
  float cx = c.fan_x, cy = c.fan_y;
  if (!c.star) {
    double sum_x = 0, sum_y = 0;
    for (const Point& p : clean_) {
      sum_x += p.x;
      sum_y += p.y;
    }
    cx = static_cast<float>(sum_x / static_cast<double>(n));
    cy = static_cast<float>(sum_y / static_cast<double>(n));
  }
  const auto turn = static_cast<float>(c.turn);
  // Each triangle ramps over its own edge only, and meets its neighbours along the line from the centre
  // through the corner, where the fringes would meet along the corner's bisector: at a sharp corner the
  // two lines must nearly agree, or the edge that is not the nearest would set the coverage there.
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = clean_[(i + n - 1) % n], b = clean_[i], d = clean_[(i + 1) % n];
    const float e0x = b.x - a.x, e0y = b.y - a.y, e1x = d.x - b.x, e1y = d.y - b.y;
    const float cos_turn =
        (e0x * e1x + e0y * e1y) / std::sqrt((e0x * e0x + e0y * e0y) * (e1x * e1x + e1y * e1y));
    if (cos_turn >= kGentleTurn) continue;
    const float rx = b.x - cx, ry = b.y - cy, ox = offsets_[i].x, oy = offsets_[i].y;
    const float along = (rx * ox + ry * oy) / std::sqrt((rx * rx + ry * ry) * (ox * ox + oy * oy));
    if (!(along > 0)) return false;
    const float sin_phi = std::sqrt(std::max(1.0f - along * along, 0.0f));
    const float sin_half_turn = std::sqrt(std::max(0.5f * (1.0f - cos_turn), 0.0f));
    if (!(2.0f * sin_phi * sin_half_turn <= kCornerError)) return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const float ax = clean_[i].x + offsets_[i].x - cx, ay = clean_[i].y + offsets_[i].y - cy;
    const float bx = clean_[j].x + offsets_[j].x - cx, by = clean_[j].y + offsets_[j].y - cy;
    if (!((ax * by - ay * bx) * turn > 0)) return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Point a = clean_[i], b = clean_[j];
    const float ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
    // The centre's distance to the edge, inside positive.
    const float d = (ex * (cy - a.y) - ey * (cx - a.x)) * turn / len;
    push(v, cx, cy, d + kFringe);
    push(v, a.x + offsets_[i].x, a.y + offsets_[i].y, 0);
    push(v, b.x + offsets_[j].x, b.y + offsets_[j].y, 0);
  }
  return true;
}

// The fan of `clean_` (contour `c`), shrunk by half a pixel (`offsets_`) to where its fringe reaches
// full coverage: from its first point when convex, from its centre when star-shaped.
void Tessellator::push_shrunk_fan(const Contour& c, std::vector<Vertex>& v) {
  const std::size_t n = clean_.size();
  const auto shrunk = [&](std::size_t i) {
    return Point{clean_[i].x - offsets_[i].x, clean_[i].y - offsets_[i].y};
  };
  if (c.star) {
    for (std::size_t i = 0; i < n; ++i) {
      const Point a = shrunk(i), b = shrunk((i + 1) % n);
      push_triangle(v, c.fan_x, c.fan_y, a.x, a.y, b.x, b.y);
    }
    return;
  }
  const Point o = shrunk(0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Point a = shrunk(i), b = shrunk(i + 1);
    push_triangle(v, o.x, o.y, a.x, a.y, b.x, b.y);
  }
}

// Whether the contour, shrunk inside its fringe, is star-shaped about the mean of its points: every
// triangle of the fan from there turns the contour's way, and the fan goes round once. Its triangles
// then tile the shape without overlapping. Sets `star` and the fan's centre.
bool Tessellator::star_shaped(Contour& c) {
  if (c.turn == 0) return false;
  clean_contour(c);
  const std::size_t n = clean_.size();
  if (n < 3) return false;
  double sum_x = 0, sum_y = 0;
  for (const Point& p : clean_) {
    sum_x += p.x;
    sum_y += p.y;
  }
  const float cx = static_cast<float>(sum_x / static_cast<double>(n));
  const float cy = static_cast<float>(sum_y / static_cast<double>(n));
  fringe_offsets(clean_, c.turn);
  float angle = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const float ax = clean_[i].x - offsets_[i].x - cx, ay = clean_[i].y - offsets_[i].y - cy;
    const float bx = clean_[j].x - offsets_[j].x - cx, by = clean_[j].y - offsets_[j].y - cy;
    const float cross = ax * by - ay * bx;
    if (!(cross * static_cast<float>(c.turn) > 0)) return false;
    angle += std::atan2(std::fabs(cross), ax * bx + ay * by);
  }
  if (!(std::fabs(angle - 2.0f * kPi) < 1e-2f)) return false;
  c.star = true;
  c.fan_x = cx;
  c.fan_y = cy;
  return true;
}

// The fringe strip of a closed outline: from half a pixel inside (coverage 1) to half a pixel outside
// (coverage 0) of every edge.
void Tessellator::push_fringe(const std::vector<Point>& p, std::vector<Vertex>& v) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const Point a = p[i], b = p[j], da = offsets_[i], db = offsets_[j];
    push_strip(v, Point{a.x - da.x, a.y - da.y}, Point{b.x - db.x, b.y - db.y}, Point{b.x + db.x, b.y + db.y},
               Point{a.x + da.x, a.y + da.y}, 1.0f);
  }
}

// The contour's points without repeats (and without a last point equal to the first), into `clean_`.
void Tessellator::clean_contour(const Contour& c) {
  clean_.clear();
  const Point* p = points_.data() + c.first;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    if (!clean_.empty() && std::fabs(p[i].x - clean_.back().x) < kSamePoint &&
        std::fabs(p[i].y - clean_.back().y) < kSamePoint)
      continue;
    clean_.push_back(p[i]);
  }
  if (clean_.size() > 1 && std::fabs(clean_.front().x - clean_.back().x) < kSamePoint &&
      std::fabs(clean_.front().y - clean_.back().y) < kSamePoint)
    clean_.pop_back();
}

// Convex contours whose fringed extents share no pixel cannot paint a pixel twice.
bool Tessellator::apart(int drawn) {
  if (drawn > kMaxApartContours) return false;
  boxes_.clear();
  for (const Contour& c : contours_)
    if (c.count >= 3) boxes_.push_back(Box{c.min_x - 1, c.min_y - 1, c.max_x + 1, c.max_y + 1});
  std::sort(boxes_.begin(), boxes_.end(), [](const Box& a, const Box& b) { return a.min_x < b.min_x; });
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    for (std::size_t j = i + 1; j < boxes_.size() && boxes_[j].min_x <= boxes_[i].max_x; ++j)
      if (boxes_[j].min_y <= boxes_[i].max_y && boxes_[i].min_y <= boxes_[j].max_y) return false;
  return true;
}

// Marks in `overlapping_` the contours of at least `min_count` points that may share a pixel with another
// one: their extents grown by `reach` meet, and for two circles, the circles with their fringes. Past
// kMaxAloneContours every contour is marked. Returns how many are marked.
int Tessellator::mark_overlapping(std::uint32_t min_count, float reach) {
  overlapping_.assign(contours_.size(), 0);
  int marked = 0;
  order_.clear();
  for (std::size_t i = 0; i < contours_.size(); ++i)
    if (contours_[i].count >= min_count) order_.push_back(static_cast<std::uint32_t>(i));
  if (order_.size() > static_cast<std::size_t>(kMaxAloneContours)) {
    for (const std::uint32_t i : order_) overlapping_[i] = 1;
    return static_cast<int>(order_.size());
  }
  const auto box = [&](std::uint32_t i) {
    const Contour& c = contours_[i];
    return Box{c.min_x - reach, c.min_y - reach, c.max_x + reach, c.max_y + reach};
  };
  std::sort(order_.begin(), order_.end(),
            [&](std::uint32_t a, std::uint32_t b) { return contours_[a].min_x < contours_[b].min_x; });
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const Box a = box(order_[i]);
    for (std::size_t j = i + 1; j < order_.size(); ++j) {
      const Box b = box(order_[j]);
      if (b.min_x > a.max_x) break;
      if (b.min_y > a.max_y || a.min_y > b.max_y) continue;
      const Contour &p = contours_[order_[i]], &q = contours_[order_[j]];
      if (p.ellipse && q.ellipse && p.rx == p.ry && q.rx == q.ry) {
        const float dx = p.cx - q.cx, dy = p.cy - q.cy, reach = p.rx + q.rx + 2 * kFringe;
        if (dx * dx + dy * dy >= reach * reach) continue;
      }
      for (const std::uint32_t k : {order_[i], order_[j]}) {
        marked += overlapping_[k] == 0 ? 1 : 0;
        overlapping_[k] = 1;
      }
    }
  }
  return marked;
}

Tessellator::Survey Tessellator::survey() {
  Survey s;
  int first_turn = 0;  // of the first contour that encloses area
  for (Contour& c : contours_) {
    if (c.count < 3) continue;
    const Point* p = points_.data() + c.first;
    float area = 0;
    for (std::uint32_t i = 1; i + 1 < c.count; ++i)
      area += (p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i].y - p[0].y) * (p[i + 1].x - p[0].x);
    c.turn = area > 0 ? 1 : area < 0 ? -1 : 0;
    if (first_turn == 0) first_turn = c.turn;
    if (c.turn != 0 && c.turn != first_turn) s.one_way = false;
    c.convex = c.ellipse || convex(c);
    s.all_convex = s.all_convex && c.convex;
    s.all_fanned = s.all_fanned && (c.convex || star_shaped(c));
    s.any_ellipse = s.any_ellipse || c.ellipse;
    s.bounds.min_x = std::min(s.bounds.min_x, c.min_x);
    s.bounds.min_y = std::min(s.bounds.min_y, c.min_y);
    s.bounds.max_x = std::max(s.bounds.max_x, c.max_x);
    s.bounds.max_y = std::max(s.bounds.max_y, c.max_y);
    s.extents_area += (c.max_x - c.min_x) * (c.max_y - c.min_y);
    ++s.drawn;
  }
  return s;
}

void Tessellator::fill(const Path& path, const Paint& paint, const Transform& t, FrameGeometry& out) {
  flatten(path, t);
  const Survey s = survey();
  if (s.drawn == 0) return;
  DrawCall call;
  call.kind = DrawKind::Fill;
  call.paint = to_draw_paint(paint, t);
  const bool opaque_paint = opaque(paint);
  if (s.drawn == 1)
    for (const Contour& c : contours_)
      if (c.count >= 3 && !c.ellipse && c.convex && c.turn != 0 &&
          fill_pixel_rect(c, call, opaque_paint, out))
        return;
  call.texels = s.any_ellipse ? Texels::Shapes : Texels::None;
  // Drawn as they are when no pixel can be painted twice or wrongly: convex contours that are alone or
  // apart, or convex and star-shaped ones opaque and all wound one way (their non-zero fill is their
  // union, and painting an opaque pixel twice shows nothing).
  const bool direct =
      s.all_fanned && ((s.one_way && opaque_paint) || (s.all_convex && (s.drawn == 1 || apart(s.drawn))));
  if (direct)
    fill_direct(call, s.drawn == 1, out);
  else if (s.all_fanned && s.one_way)
    fill_union(call, out);
  else
    fill_stencilled(call, s, out);
}

void Tessellator::fill_direct(DrawCall& call, bool lone, FrameGeometry& out) {
  auto& v = out.vertices;
  const bool sprites = call.paint.kind == PaintKind::Solid && point_size_ > 0;
  sprites_.clear();
  const std::uint32_t first = size32(v);
  for (const Contour& c : contours_) {
    if (c.count < 3) continue;
    if (c.ellipse) {
      if (!(sprites && push_point(c, sprites_))) push_disc(v, c.cx, c.cy, c.rx, c.ry, c.turn, 1.0f);
      continue;
    }
    clean_contour(c);
    if (clean_.size() < 3 || c.turn == 0) continue;
    fringe_offsets(clean_, c.turn);
    if (lone && radial_cutout(c, call.paint, v)) {
      push_fringe(clean_, v);
      continue;
    }
    if (push_ramped_fan(c, v)) continue;
    push_shrunk_fan(c, v);
    push_fringe(clean_, v);
  }
  Direct direct;
  direct.pieces.triangles = VertexRange{first, size32(v) - first};
  if (direct.pieces.triangles.empty() && sprites_.empty()) return;
  direct.pieces.sprites = append(sprites_, v);
  call.strategy = direct;
  out.calls.push_back(call);
}

void Tessellator::fill_union(DrawCall& call, FrameGeometry& out) {
  auto& v = out.vertices;
  const bool sprites = call.paint.kind == PaintKind::Solid && point_size_ > 0;
  sprites_.clear();
  sprites_cover_.clear();
  sprites_fringe_.clear();
  const bool claims = mark_overlapping(3, 1.0f) > 0;
  const std::uint32_t alone_first = size32(v);
  push_pieces(v, Piece::Whole, false, sprites ? &sprites_ : nullptr);
  const VertexRange alone{alone_first, size32(v) - alone_first};
  if (!claims) {
    if (alone.empty() && sprites_.empty()) return;
    call.strategy = Direct{Pieces{alone, append(sprites_, v)}};
    out.calls.push_back(call);
    return;
  }
  Claimed claimed;
  claimed.alone.triangles = alone;
  const std::uint32_t whole_first = size32(v);
  push_pieces(v, Piece::ShrunkFan, true, sprites ? &sprites_cover_ : nullptr);
  claimed.whole.triangles = VertexRange{whole_first, size32(v) - whole_first};
  const std::uint32_t partial_first = size32(v);
  push_pieces(v, Piece::Fringe, true, sprites ? &sprites_fringe_ : nullptr);
  claimed.partial.triangles = VertexRange{partial_first, size32(v) - partial_first};
  if (alone.empty() && claimed.whole.triangles.empty() && claimed.partial.triangles.empty() &&
      sprites_.empty() && sprites_cover_.empty() && sprites_fringe_.empty())
    return;
  claimed.alone.sprites = append(sprites_, v);
  claimed.whole.sprites = append(sprites_cover_, v);
  claimed.partial.sprites = append(sprites_fringe_, v);
  call.strategy = claimed;
  out.calls.push_back(call);
}

void Tessellator::fill_stencilled(DrawCall& call, const Survey& s, FrameGeometry& out) {
  auto& v = out.vertices;
  Stencilled stencilled;
  const std::uint32_t first = size32(v);
  // Ellipses count in the stencil where they cover a pixel fully (the shader drops the rest), and are
  // drawn again as their own fringe.
  for (const Contour& c : contours_) {
    if (c.count < 3) continue;
    if (c.ellipse) {
      push_disc(v, c.cx, c.cy, c.rx, c.ry, c.turn, 1.0f);
      continue;
    }
    const Point* p = points_.data() + c.first;
    for (std::uint32_t i = 1; i + 1 < c.count; ++i)
      push_triangle(v, p[0].x, p[0].y, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
  }
  stencilled.winding = VertexRange{first, size32(v) - first};
  const std::uint32_t fringe_first = size32(v);
  overlapping_.assign(contours_.size(), 1);
  push_pieces(v, Piece::Fringe, true);
  stencilled.fringe = VertexRange{fringe_first, size32(v) - fringe_first};
  const std::uint32_t cover_first = size32(v);
  // One quad per contour, or one over them all when that is smaller.
  if (s.extents_area < (s.bounds.max_x - s.bounds.min_x) * (s.bounds.max_y - s.bounds.min_y)) {
    for (const Contour& c : contours_)
      if (c.count >= 3) push_quad(v, c.min_x, c.min_y, c.max_x, c.max_y);
  } else {
    push_quad(v, s.bounds.min_x, s.bounds.min_y, s.bounds.max_x, s.bounds.max_y);
  }
  stencilled.cover = VertexRange{cover_first, size32(v) - cover_first};
  call.strategy = stencilled;
  out.calls.push_back(call);
}

// A rectangle under a radial gradient that is transparent inside its inner radius (a vignette): only
// the band between the inner circle and the rectangle's edges is drawn, shrunk by half a pixel to meet
// its fringe. The circle is an inscribed polygon, so every pixel it leaves out is transparent anyway.
bool Tessellator::radial_cutout(const Contour& c, const DrawPaint& paint, std::vector<Vertex>& v) {
  if (paint.kind != PaintKind::Radial || paint.inner[3] != 0.0f || clean_.size() != 4) return false;
  const float cx = paint.start_x, cy = paint.start_y, r = paint.inner_radius;
  if (!(r > kMinCutoutRadius)) return false;
  // Axis-aligned: every point is on the bounding box's corners.
  const float x0 = c.min_x + kFringe, y0 = c.min_y + kFringe, x1 = c.max_x - kFringe, y1 = c.max_y - kFringe;
  for (const Point& p : clean_)
    if ((p.x != c.min_x && p.x != c.max_x) || (p.y != c.min_y && p.y != c.max_y)) return false;
  if (!(cx > x0 && cx < x1 && cy > y0 && cy < y1)) return false;

  // Angles: the circle's segments and the four corners, in order.
  const int segments = circle_segments(r);
  angles_.clear();
  for (int i = 0; i < segments; ++i)
    angles_.push_back(2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments));
  for (float corner : {std::atan2(y0 - cy, x0 - cx), std::atan2(y0 - cy, x1 - cx),
                       std::atan2(y1 - cy, x1 - cx), std::atan2(y1 - cy, x0 - cx)})
    angles_.push_back(corner < 0 ? corner + 2.0f * kPi : corner);
  std::sort(angles_.begin(), angles_.end());
  // Where the ray at angle a leaves the (shrunk) rectangle, and the inner point on it.
  const auto edge = [&](float a, Point& inner, Point& outer) {
    const float dx = std::cos(a), dy = std::sin(a);
    float k = INFINITY;
    if (dx > 0) k = std::min(k, (x1 - cx) / dx);
    if (dx < 0) k = std::min(k, (x0 - cx) / dx);
    if (dy > 0) k = std::min(k, (y1 - cy) / dy);
    if (dy < 0) k = std::min(k, (y0 - cy) / dy);
    const float ri = std::min(r, k);
    inner = Point{cx + dx * ri, cy + dy * ri};
    outer = Point{cx + dx * k, cy + dy * k};
  };
  Point first_inner, first_outer, inner, outer;
  edge(angles_[0], first_inner, first_outer);
  inner = first_inner;
  outer = first_outer;
  for (std::size_t i = 1; i <= angles_.size(); ++i) {
    Point next_inner = first_inner, next_outer = first_outer;
    if (i < angles_.size()) edge(angles_[i], next_inner, next_outer);
    push_triangle(v, inner.x, inner.y, outer.x, outer.y, next_outer.x, next_outer.y);
    push_triangle(v, inner.x, inner.y, next_outer.x, next_outer.y, next_inner.x, next_inner.y);
    inner = next_inner;
    outer = next_outer;
  }
  return true;
}

// A lone rectangle with its edges on whole pixels: no pixel is partly covered, so no fringe is needed,
// and the paint is turned into flat bands or a coverage mesh (see the header). False when the contour is
// not such a rectangle or its paint is not one of those; nothing is added then.
bool Tessellator::fill_pixel_rect(const Contour& c, DrawCall& call, bool opaque_paint, FrameGeometry& out) {
  clean_contour(c);
  if (clean_.size() != 4) return false;
  for (const Point& p : clean_)
    if ((p.x != c.min_x && p.x != c.max_x) || (p.y != c.min_y && p.y != c.max_y)) return false;
  if (!on_pixel(c.min_x) || !on_pixel(c.min_y) || !on_pixel(c.max_x) || !on_pixel(c.max_y)) return false;
  const Box r{std::round(c.min_x), std::round(c.min_y), std::round(c.max_x), std::round(c.max_y)};
  if (!(r.max_x > r.min_x && r.max_y > r.min_y)) return false;
  DrawPaint& p = call.paint;
  auto& v = out.vertices;
  if (p.kind == PaintKind::Radial) {
    const std::uint32_t first = size32(v);
    if (!push_radial_ramp(r, p, v)) return false;
    // The gradient is in the vertices' coverage now: the paint is its outer colour.
    p.kind = PaintKind::Solid;
    std::copy(std::begin(p.outer), std::end(p.outer), std::begin(p.inner));
    call.strategy = Direct{Pieces{VertexRange{first, size32(v) - first}, {}}};
    out.calls.push_back(call);
    return true;
  }
  if (p.kind == PaintKind::Linear) {
    const float dx = p.end_x - p.start_x, dy = p.end_y - p.start_y;
    if (std::fabs(dx) > kOnPixel && std::fabs(dy) > kOnPixel) return false;
  }
  if (opaque_paint) cut_from_last_call(r, out);
  const std::uint32_t first = size32(v);
  push_bands(r, p, v);
  if (p.kind == PaintKind::Linear) call.texels = Texels::Bands;
  call.strategy = PixelRects{VertexRange{first, size32(v) - first}, opaque_paint};
  out.calls.push_back(call);
  return true;
}

// The rectangle in bands of whole rows (a vertical gradient) or columns (a horizontal one) within which
// the gradient rounds to the same 8-bit colour; each band carries the gradient position of its first
// row's centre, where the shader would have worked it out. A solid paint is one band.
void Tessellator::push_bands(Box r, const DrawPaint& p, std::vector<Vertex>& v) {
  const float dx = p.end_x - p.start_x, dy = p.end_y - p.start_y;
  if (p.kind != PaintKind::Linear || !(dx * dx + dy * dy > 0)) {
    push_rect(v, r.min_x, r.min_y, r.max_x, r.max_y, 0);
    return;
  }
  const bool rows = std::fabs(dy) >= std::fabs(dx);
  const float from = rows ? p.start_y : p.start_x, span = rows ? dy : dx;
  const float lo = rows ? r.min_y : r.min_x, hi = rows ? r.max_y : r.max_x;
  // A channel changes its 8-bit value where it crosses a half step: at most 255 places per channel.
  cuts_.clear();
  for (int ch = 0; ch < 4; ++ch) {
    const float a = p.inner[ch] * 255.0f, b = p.outer[ch] * 255.0f;
    if (a == b) continue;
    const float high = std::max(a, b);
    for (float level = std::floor(std::min(a, b) + 0.5f) + 0.5f; level < high; level += 1.0f) {
      // The first whole row (or column) whose centre lies on the far side of the crossing.
      const float cut = std::ceil(from + (level - a) / (b - a) * span - 0.5f);
      if (cut > lo && cut < hi) cuts_.push_back(cut);
    }
  }
  std::sort(cuts_.begin(), cuts_.end());
  cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
  cuts_.push_back(hi);
  float start = lo;
  for (float end : cuts_) {
    const float t = std::clamp((start + 0.5f - from) / span, 0.0f, 1.0f);
    if (rows)
      push_rect(v, r.min_x, start, r.max_x, end, t);
    else
      push_rect(v, start, r.min_y, end, r.max_y, t);
    start = end;
  }
}

// A radial gradient transparent inside its inner radius over the rectangle `r`, which holds its centre:
// rays from the centre (at the circle's segments, through the corners and through the points where
// either radius crosses an edge) cut the rectangle into slices, each split where the ray passes the inner
// and the outer radius. The gradient runs linearly along each ray, so vertices carrying it as coverage
// reproduce it; across a slice the distance from the centre strays from a straight blend of its ends by
// about the flattening tolerance. The transparent centre is left out.
bool Tessellator::push_radial_ramp(Box r, const DrawPaint& p, std::vector<Vertex>& v) {
  const float cx = p.start_x, cy = p.start_y, ri = p.inner_radius, ro = p.outer_radius;
  if (p.inner[3] != 0.0f || !(ro > ri) || !(cx > r.min_x && cx < r.max_x && cy > r.min_y && cy < r.max_y))
    return false;
  const float far = std::sqrt(std::max(cx - r.min_x, r.max_x - cx) * std::max(cx - r.min_x, r.max_x - cx) +
                              std::max(cy - r.min_y, r.max_y - cy) * std::max(cy - r.min_y, r.max_y - cy));
  // Across a slice the gradient is blended straight between its rays, while the radius bulges out by
  // the chord's sagitta: a sagitta of half an 8-bit step of the gradient shows nowhere.
  float steps = 0;
  for (int ch = 0; ch < 4; ++ch) steps = std::max(steps, std::fabs(p.outer[ch] - p.inner[ch]) * 255.0f);
  const int segments = circle_segments(std::min(ro, far), std::max(kTolerance, 0.5f * (ro - ri) / steps));
  angles_.clear();
  for (int i = 0; i < segments; ++i)
    angles_.push_back(2.0f * kPi * static_cast<float>(i) / static_cast<float>(segments));
  const auto add_angle = [&](float dy, float dx) {
    const float a = std::atan2(dy, dx);
    angles_.push_back(a < 0 ? a + 2.0f * kPi : a);
  };
  add_angle(r.min_y - cy, r.min_x - cx);
  add_angle(r.min_y - cy, r.max_x - cx);
  add_angle(r.max_y - cy, r.max_x - cx);
  add_angle(r.max_y - cy, r.min_x - cx);
  // Where either circle crosses an edge the gradient has a kink along that edge: a ray goes through it.
  for (const float radius : {ri, ro}) {
    for (const float y : {r.min_y, r.max_y}) {
      const float h = y - cy, w = std::sqrt(std::max(radius * radius - h * h, 0.0f));
      for (const float x : {cx - w, cx + w})
        if (w > 0 && x > r.min_x && x < r.max_x) add_angle(h, x - cx);
    }
    for (const float x : {r.min_x, r.max_x}) {
      const float h = x - cx, w = std::sqrt(std::max(radius * radius - h * h, 0.0f));
      for (const float y : {cy - w, cy + w})
        if (w > 0 && y > r.min_y && y < r.max_y) add_angle(y - cy, h);
    }
  }
  std::sort(angles_.begin(), angles_.end());

  struct Ray {
    Vertex inner, middle, outer;  // at the inner radius, the outer radius and the edge, each within `r`
  };
  const float span = ro - ri;
  const auto ray = [&](float a) {
    const float dx = std::cos(a), dy = std::sin(a);
    float k = INFINITY;
    if (dx > 0) k = std::min(k, (r.max_x - cx) / dx);
    if (dx < 0) k = std::min(k, (r.min_x - cx) / dx);
    if (dy > 0) k = std::min(k, (r.max_y - cy) / dy);
    if (dy < 0) k = std::min(k, (r.min_y - cy) / dy);
    const auto at = [&](float d) {
      return Vertex{cx + dx * d, cy + dy * d, 0, 0, std::clamp((d - ri) / span, 0.0f, 1.0f)};
    };
    return Ray{at(std::min(ri, k)), at(std::min(ro, k)), at(k)};
  };
  const auto same = [](const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; };
  const Ray first = ray(angles_[0]);
  Ray a = first;
  for (std::size_t i = 1; i <= angles_.size(); ++i) {
    const Ray b = i < angles_.size() ? ray(angles_[i]) : first;
    if (!same(a.inner, a.middle) || !same(b.inner, b.middle))
      v.insert(v.end(), {a.inner, a.middle, b.middle, a.inner, b.middle, b.inner});
    if (!same(a.middle, a.outer) || !same(b.middle, b.outer))
      v.insert(v.end(), {a.middle, a.outer, b.outer, a.middle, b.outer, b.middle});
    a = b;
  }
  return true;
}

// An opaque rectangle on whole pixels hides what the previous call drew under it, when that call is
// rectangles too (a backdrop under the playfield): their parts under it are dropped.
void Tessellator::cut_from_last_call(Box r, FrameGeometry& out) {
  if (out.calls.size() <= out.sealed_calls) return;
  auto* last = std::get_if<PixelRects>(&out.calls.back().strategy);
  auto& v = out.vertices;
  if (!last || last->rects.first + last->rects.count != size32(v)) return;
  pieces_.clear();
  for (std::uint32_t i = last->rects.first; i + 6 <= size32(v); i += 6) {
    const float x0 = v[i].x, y0 = v[i].y, x1 = v[i + 2].x, y1 = v[i + 2].y, t = v[i].u;
    if (x1 <= r.min_x || x0 >= r.max_x || y1 <= r.min_y || y0 >= r.max_y) {
      pieces_.insert(pieces_.end(), v.begin() + i, v.begin() + i + 6);
      continue;
    }
    const float top = std::max(y0, r.min_y), bottom = std::min(y1, r.max_y);
    if (y0 < r.min_y) push_rect(pieces_, x0, y0, x1, r.min_y, t);
    if (x0 < r.min_x) push_rect(pieces_, x0, top, r.min_x, bottom, t);
    if (x1 > r.max_x) push_rect(pieces_, r.max_x, top, x1, bottom, t);
    if (y1 > r.max_y) push_rect(pieces_, x0, r.max_y, x1, y1, t);
  }
  v.resize(last->rects.first);
  v.insert(v.end(), pieces_.begin(), pieces_.end());
  last->rects.count = size32(pieces_);
  if (last->rects.empty()) out.calls.pop_back();
}

// The outer half of a disc at the end point `p` of a segment running out along `d` (a unit vector): a
// quad from the end line outwards, which meets the segment's quad without overlapping it.
void Tessellator::add_round_cap(Point p, Point d, const StrokeWidth& w, std::vector<Vertex>& v) {
  const float reach = w.half + kFringe, u = reach / w.half;
  const float nx = -d.y * reach, ny = d.x * reach, ox = d.x * reach, oy = d.y * reach;
  const Vertex a{p.x + nx, p.y + ny, u, 0, w.coverage}, b{p.x - nx, p.y - ny, -u, 0, w.coverage};
  const Vertex c{p.x - nx + ox, p.y - ny + oy, -u, u, w.coverage},
      e{p.x + nx + ox, p.y + ny + oy, u, u, w.coverage};
  v.insert(v.end(), {a, b, c, a, c, e});
}

bool Tessellator::clean_stroke(const Contour& c) {
  clean_.clear();
  const Point* p = points_.data() + c.first;
  for (std::uint32_t i = 0; i < c.count; ++i) {
    if (!clean_.empty() && std::fabs(p[i].x - clean_.back().x) < kSamePoint &&
        std::fabs(p[i].y - clean_.back().y) < kSamePoint)
      continue;
    clean_.push_back(p[i]);
  }
  bool closed = c.closed;
  if (closed && clean_.size() > 1 && std::fabs(clean_.front().x - clean_.back().x) < kSamePoint &&
      std::fabs(clean_.front().y - clean_.back().y) < kSamePoint)
    clean_.pop_back();
  return closed;
}

// A contour of one segment (or a dot) with round caps as one quad (Texels::Capsules).
void Tessellator::capsule_contour(const Contour& c, const StrokeWidth& w, std::vector<Vertex>& v) {
  clean_stroke(c);
  if (clean_.size() == 1) {
    // A dot: the capsule of a segment of length 0 is the disc.
    push_disc(v, clean_[0].x, clean_[0].y, w.half, w.half, 1, 0.0f);
    return;
  }
  if (clean_.size() != 2) return;
  const Point a = clean_[0], b = clean_[1];
  const float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
  const Point d{dx / len, dy / len};
  const float reach = w.half + kFringe, u = reach / w.half, k = 0.5f * len / w.half;
  const float mx = 0.5f * (a.x + b.x), my = 0.5f * (a.y + b.y), along = 0.5f * len + reach;
  const float ax = d.x * along, ay = d.y * along, nx = -d.y * reach, ny = d.x * reach;
  const Vertex p0{mx - ax + nx, my - ay + ny, u, -(k + u), k}, p1{mx + ax + nx, my + ay + ny, u, k + u, k};
  const Vertex p2{mx + ax - nx, my + ay - ny, -u, k + u, k}, p3{mx - ax - nx, my - ay - ny, -u, -(k + u), k};
  v.insert(v.end(), {p0, p1, p2, p0, p2, p3});
}

void Tessellator::stroke_contour(const Contour& c, const StrokeWidth& w, LineCap cap,
                                 std::vector<Vertex>& v) {
  bool closed = clean_stroke(c);
  const std::size_t n = clean_.size();
  if (n == 1) {
    // A zero-length line: a round cap still shows a dot, a butt cap nothing.
    if (cap == LineCap::Round) push_disc(v, clean_[0].x, clean_[0].y, w.half, w.half, 1, w.coverage);
    return;
  }
  if (n == 2) closed = false;  // a closed two-point contour is one segment there and back

  const std::size_t segments = closed ? n : n - 1;
  auto direction = [&](std::size_t i) {
    const Point a = clean_[i % n], b = clean_[(i + 1) % n];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    return Point{dx / len, dy / len};
  };

  // Joins: a gentle one is mitered within the segments' own quads, which then meet along the miter line
  // without a gap or an overlap (each quad is a trapezoid between the lines `reach` either side of its
  // segment, so its interpolated texel is still the distance from the segment); a sharper one gets a
  // wedge on its outer side (below). `miters_` holds each point's offset, in units of `reach`: the
  // miter at a mitered join (never zero: it reaches distance 1 from both lines), otherwise zero (the
  // segments use their own normals there).
  const float reach = w.half + kFringe, u = reach / w.half;
  const std::size_t first_join = closed ? 0 : 1;
  const std::size_t end_join = closed ? n : n - 1;
  miters_.assign(n, Point{0, 0});
  const auto mitered = [this](std::size_t j) { return miters_[j].x != 0.0f || miters_[j].y != 0.0f; };
  for (std::size_t j = first_join; j < end_join; ++j) {
    const std::size_t before = (j + n - 1) % n;
    const Point d0 = direction(before), d1 = direction(j);
    const float dot = d0.x * d1.x + d0.y * d1.y, cross = d0.x * d1.y - d0.y * d1.x;
    if (dot < kMiterJoinCos) continue;
    // The inner miter point must stay within half of each segment, so that two of them never cross.
    const Point a = clean_[before], b = clean_[j], d = clean_[(j + 1) % n];
    const float len0 = std::hypot(b.x - a.x, b.y - a.y), len1 = std::hypot(d.x - b.x, d.y - b.y);
    if (reach * std::fabs(cross) / (1.0f + dot) > 0.5f * std::min(len0, len1)) continue;
    // The left normals' sum, scaled so that it reaches the distance 1 from both segments' lines.
    const float k = 1.0f / (1.0f + dot);
    miters_[j] = Point{(-d0.y - d1.y) * k, (d0.x + d1.x) * k};
  }

  // Each segment: one quad reaching half a pixel beyond both sides; the texel's u is the distance from
  // the centre line in half-widths, so that the shader finds both edges and their coverage.
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t j = (i + 1) % n;
    const Point a = clean_[i], b = clean_[j], d = direction(i);
    const Point na = mitered(i) ? miters_[i] : Point{-d.y, d.x};
    const Point nb = mitered(j) ? miters_[j] : Point{-d.y, d.x};
    const Vertex a0{a.x + na.x * reach, a.y + na.y * reach, u, 0, w.coverage};
    const Vertex b0{b.x + nb.x * reach, b.y + nb.y * reach, u, 0, w.coverage};
    const Vertex a1{a.x - na.x * reach, a.y - na.y * reach, -u, 0, w.coverage};
    const Vertex b1{b.x - nb.x * reach, b.y - nb.y * reach, -u, 0, w.coverage};
    v.insert(v.end(), {a0, b0, b1, a0, b1, a1});
  }

  // The other joins: a wedge on the outer side of each corner, with its fringe; the inner side is already
  // covered by the segments.
  const float hw = w.half;
  for (std::size_t j = first_join; j < end_join; ++j) {
    if (mitered(j)) continue;
    const Point p0 = clean_[j];
    const Point d0 = direction((j + n - 1) % n), d1 = direction(j);
    const float cross = d0.x * d1.y - d0.y * d1.x;
    const float dot = d0.x * d1.x + d0.y * d1.y;
    // Nearly straight on: the gap between the two segments is narrower than a tenth of a pixel.
    if (dot > 0 && std::fabs(cross) * hw < 0.1f) continue;
    const float side = cross > 0 ? -1.0f : 1.0f;  // outer side normal sign
    const float n0x = -d0.y * side, n0y = d0.x * side;
    const float n1x = -d1.y * side, n1y = d1.x * side;
    const float mx = n0x + n1x, my = n0y + n1y;
    const float mlen = std::sqrt(mx * mx + my * my);
    const float a0x = p0.x + n0x * hw, a0y = p0.y + n0y * hw;
    const float a1x = p0.x + n1x * hw, a1y = p0.y + n1y * hw;
    // Miter length over line width is 1 / cos(half the turn) = 1 / dot(m, n0).
    const float cos_half = mlen > 1e-6f ? (mx * n0x + my * n0y) / mlen : 0.0f;
    if (cos_half * kMiterLimit >= 1.0f) {
      const float k = hw / (cos_half * mlen);
      const float tx = p0.x + mx * k, ty = p0.y + my * k;
      push_triangle(v, p0.x, p0.y, a0x, a0y, tx, ty, w.coverage);
      push_triangle(v, p0.x, p0.y, tx, ty, a1x, a1y, w.coverage);
    } else {
      push_triangle(v, p0.x, p0.y, a0x, a0y, a1x, a1y, w.coverage);
    }
  }

  if (!closed && cap == LineCap::Round) {
    const Point first = direction(0), last = direction(n - 2);
    add_round_cap(clean_[0], Point{-first.x, -first.y}, w, v);
    add_round_cap(clean_[n - 1], last, w, v);
  }
}

void Tessellator::stroke(const Path& path, const Paint& paint, const Transform& t, FrameGeometry& out) {
  const float hw = 0.5f * paint.line_width * mean_scale(t);
  if (!(hw > 0.0f) || !std::isfinite(hw)) return;
  // A stroke thinner than a pixel is drawn one pixel wide at a coverage of its width.
  StrokeWidth w;
  w.coverage = std::min(2.0f * hw, 1.0f);
  w.half = std::max(hw, kFringe);
  flatten(path, t);
  auto& v = out.vertices;
  // The pieces overlap at joins and crossings: an opaque stroke may cover a pixel twice unseen, a
  // translucent one claims its pixels so that it is blended once. Only a contour of one segment (with
  // its caps, which meet it without overlapping) that comes near no other needs no claims: those are
  // drawn first, as they are.
  const bool translucent = !opaque(paint);
  if (translucent) {
    mark_overlapping(1, w.half + kFringe + 1.0f);
    for (std::size_t i = 0; i < contours_.size(); ++i) {
      // A circle at least two reaches wide is a ring of trapezoids mitered into each other, each in its
      // own sector: no pixel twice. Other contours with joins may overlap themselves.
      const Contour& c = contours_[i];
      const bool ring = c.ellipse && c.rx == c.ry && c.rx >= 2 * (w.half + kFringe);
      if (c.count > 2 && !ring) overlapping_[i] = 1;
    }
  } else {
    overlapping_.assign(contours_.size(), 1);
  }
  // Solid strokes at least a pixel wide whose contours are all single segments with round caps (shots)
  // are capsules, one quad each instead of three.
  bool capsules = paint.cap == LineCap::Round && paint.kind == PaintKind::Solid && w.coverage >= 1.0f;
  for (std::size_t i = 0; capsules && i < contours_.size(); ++i) {
    clean_stroke(contours_[i]);
    capsules = clean_.size() <= 2;
  }
  const auto contour = [&](std::size_t i) {
    if (capsules)
      capsule_contour(contours_[i], w, v);
    else
      stroke_contour(contours_[i], w, paint.cap, v);
  };
  const std::uint32_t first = size32(v);
  for (std::size_t i = 0; i < contours_.size(); ++i)
    if (overlapping_[i] == 0) contour(i);
  const std::uint32_t claimed = size32(v);
  for (std::size_t i = 0; i < contours_.size(); ++i)
    if (overlapping_[i] != 0) contour(i);
  if (size32(v) == first) return;

  DrawCall call;
  call.kind = DrawKind::Stroke;
  call.texels = capsules ? Texels::Capsules : Texels::Shapes;
  call.paint = to_draw_paint(paint, t);
  if (translucent && size32(v) > claimed) {
    // A wide one is drawn twice, its wholly covered pixels first: otherwise the edge of one piece (a
    // cap) would claim pixels inside another and show there as a faint line. A thin one has next to no
    // wholly covered pixels.
    Claimed c;
    c.alone.triangles = VertexRange{first, claimed - first};
    c.partial.triangles = VertexRange{claimed, size32(v) - claimed};
    if (w.half >= kWideStroke) c.whole = c.partial;
    call.strategy = c;
  } else {
    call.strategy = Direct{Pieces{VertexRange{first, size32(v) - first}, {}}};
  }
  out.calls.push_back(call);
}

}  // namespace canvas
