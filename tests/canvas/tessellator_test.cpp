// The triangles of a frame, checked without a GPU.
#include "canvas/tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/font/embedded_font.h"
#include "canvas/glyph_atlas.h"
#include "canvas/tessellating_canvas.h"

namespace canvas {
namespace {

const Paint kTranslucent = Paint::solid(Color{1, 1, 1, 0.5f});
const Paint kOpaque = Paint::solid(Color{1, 1, 1, 1});
const Color kBlack{0, 0, 0, 1};

// Twice the signed area of the triangles of a range: for a fan it adds up to the winding-weighted area.
float signed_area(const FrameGeometry& g, VertexRange r) {
  float sum = 0;
  for (std::uint32_t i = r.first; i + 2 < r.first + r.count + 1; i += 3) {
    const Vertex &a = g.vertices[i], &b = g.vertices[i + 1], &c = g.vertices[i + 2];
    sum += (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  }
  return sum / 2;
}

// The area the paint reaches, weighted by coverage as the shader clamps it to 0..1: the part of each
// triangle where its (affine) coverage reaches 1 counts whole, the rest by its mean coverage. Discs and
// stroke segments get their coverage in the shader; this counts their quads whole.
float covered_area(const FrameGeometry& g, VertexRange r) {
  struct P {
    float x, y, c;
  };
  // The part of a polygon where coverage is below 1 (below) or not (above), by clipping at 1.
  const auto clip = [](const std::vector<P>& in, bool below) {
    std::vector<P> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const P a = in[i], b = in[(i + 1) % in.size()];
      const bool a_in = below ? a.c < 1 : a.c >= 1, b_in = below ? b.c < 1 : b.c >= 1;
      if (a_in) out.push_back(a);
      if (a_in != b_in) {
        const float t = (1 - a.c) / (b.c - a.c);
        out.push_back(P{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 1});
      }
    }
    return out;
  };
  // Area times mean coverage of a convex polygon, fanned from its first point.
  const auto integral = [](const std::vector<P>& p, bool whole) {
    float sum = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
      const P &a = p[0], &b = p[i], &c = p[i + 1];
      const float area = std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
      sum += whole ? area : area * (a.c + b.c + c.c) / 3;
    }
    return sum;
  };
  float sum = 0;
  for (std::uint32_t i = r.first; i + 2 < r.first + r.count + 1; i += 3) {
    std::vector<P> t;
    for (std::uint32_t k = i; k < i + 3; ++k)
      t.push_back(P{g.vertices[k].x, g.vertices[k].y, std::max(g.vertices[k].coverage, 0.0f)});
    sum += integral(clip(t, true), false) + integral(clip(t, false), true);
  }
  return sum;
}

// The call's strategy; a failure (and an empty one) when the call was drawn another way.
template <class Strategy>
const Strategy& as(const DrawCall& call) {
  if (const Strategy* s = std::get_if<Strategy>(&call.strategy)) return *s;
  ADD_FAILURE() << "drawn by another strategy (" << call.strategy.index() << ")";
  static const Strategy none{};
  return none;
}

bool claims(const DrawCall& call) {
  return std::holds_alternative<Claimed>(call.strategy);
}

// The triangles of a call drawn directly.
VertexRange direct(const DrawCall& call) {
  return as<Direct>(call).pieces.triangles;
}

// All the point sprites of a call, whatever its strategy.
std::uint32_t sprites(const DrawCall& call) {
  if (const auto* d = std::get_if<Direct>(&call.strategy)) return d->pieces.sprites.count;
  if (const auto* c = std::get_if<Claimed>(&call.strategy))
    return c->alone.sprites.count + c->whole.sprites.count + c->partial.sprites.count;
  return 0;
}

// In a translucent union only the contours that overlap another one claim their pixels: the rest are
// drawn once, as they are. Circles count as overlapping only when they (with their fringes) meet, not
// when just their extents do.
TEST(Tessellator, ATranslucentUnionClaimsOnlyWhereItsContoursOverlap) {
  Path path;
  path.circle(0, 0, 10);
  path.circle(15, 0, 10);   // overlaps the first
  path.circle(60, 0, 10);   // alone
  path.circle(76, 16, 10);  // extents meet the one before, the circles do not (22.6 apart)
  path.rect(200, 0, 20, 20);
  path.rect(221, 0, 20, 20);  // one pixel apart: fringes and rounding may still meet
  FrameGeometry g;
  Tessellator().fill(path, kTranslucent, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  const Claimed& call = as<Claimed>(g.calls[0]);
  EXPECT_EQ(call.alone.triangles.count, 12u) << "two discs of one quad each";
  EXPECT_GT(call.whole.triangles.count, 12u) << "two discs and two shrunk rectangles";
  EXPECT_EQ(call.alone.triangles.first + call.alone.triangles.count, call.whole.triangles.first);
  EXPECT_NEAR(covered_area(g, call.alone.triangles), 2 * 21.0f * 21.0f, 1.0f)
      << "each disc's quad reaches its fringe";

  Path apart;
  apart.circle(0, 0, 10);
  apart.circle(40, 0, 10);
  FrameGeometry h;
  Tessellator().fill(apart, kTranslucent, Transform{}, h);
  EXPECT_FALSE(claims(h.calls.at(0))) << "nothing overlaps: drawn as it is";
}

// Discs narrower than a pixel have no wholly covered pixels, only their fringes: overlapping ones must
// still be drawn.
TEST(Tessellator, OverlappingTranslucentSpecksAreDrawn) {
  Path specks;
  specks.circle(10, 10, 0.4f);
  specks.circle(10.5f, 10, 0.4f);
  FrameGeometry g;
  Tessellator().fill(specks, kTranslucent, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(as<Claimed>(g.calls[0]).partial.triangles.count, 12u) << "both discs, each one quad";
}

TEST(Tessellator, OpaqueUnionsOfConvexContoursSkipTheStencilButHolesDoNot) {
  auto stencilled = [](const Path& path, const Paint& paint) {
    FrameGeometry g;
    Tessellator().fill(path, paint, Transform{}, g);
    return std::holds_alternative<Stencilled>(g.calls.at(0).strategy);
  };
  Path bullets;
  for (int i = 0; i < 10; ++i) bullets.circle(static_cast<float>(i) * 8, 0, 10);  // overlapping
  EXPECT_FALSE(stencilled(bullets, kOpaque)) << "opaque overlapping discs are their union";
  FrameGeometry translucent;
  Tessellator().fill(bullets, kTranslucent, Transform{}, translucent);
  EXPECT_TRUE(claims(translucent.calls.at(0))) << "translucent overlaps must blend once";

  Path holed;
  holed.move_to(0, 0);
  holed.line_to(0, 100);
  holed.line_to(100, 100);
  holed.line_to(100, 0);
  holed.close();
  holed.rect(25, 25, 50, 50);  // wound the other way: a hole
  EXPECT_TRUE(stencilled(holed, kOpaque)) << "a hole needs the winding count, opaque or not";

  Path squares;
  squares.rect(0, 0, 10, 10);
  squares.rect(5, 5, 10, 10);
  EXPECT_FALSE(stencilled(squares, kOpaque));
  Path arrows;  // concave contours: their fans overlap outside the shape
  arrows.move_to(0, 0);
  arrows.line_to(10, 5);
  arrows.line_to(0, 10);
  arrows.line_to(3, 5);
  arrows.close();
  arrows.rect(20, 0, 5, 5);
  EXPECT_TRUE(stencilled(arrows, kOpaque));
}

TEST(Tessellator, PolygonFillsCoverTheirAreaWithAFringeAndFollowTheTransform) {
  Path path;
  path.rect(0, 0, 10, 10);
  FrameGeometry g;
  // Edges between pixel centres: a rectangle on whole pixels would need no fringe.
  Tessellator().fill(path, kTranslucent, Transform{2, 2, 100.25f, 50.5f}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.calls[0].texels, Texels::None);
  EXPECT_NEAR(covered_area(g, direct(g.calls[0])), 400, 1.0f) << "the fringe adds as much as the inset takes";
  EXPECT_EQ(direct(g.calls[0]).count, 12u) << "a triangle per edge from the centre, ramped over its edge";
  // A long thin rectangle's corners lie far off the lines from its centre: a ramped fan would take the
  // coverage near each end from the short edge. It gets a shrunk fan and fringe strips.
  Path bar;
  bar.rect(0, 0.3f, 160, 6);
  FrameGeometry h;
  Tessellator().fill(bar, kTranslucent, Transform{}, h);
  EXPECT_EQ(direct(h.calls.at(0)).count, 6u + 4 * 6u);
  EXPECT_NEAR(covered_area(h, direct(h.calls[0])), 160 * 6, 1.0f);
  float min_x = 1e9f, max_x = -1e9f, min_coverage = 1;
  for (const auto& v : g.vertices) {
    min_x = std::min(min_x, v.x);
    max_x = std::max(max_x, v.x);
    min_coverage = std::min(min_coverage, v.coverage);
  }
  EXPECT_NEAR(min_x, 99.75f, 0.01f) << "half a pixel beyond the edge";
  EXPECT_NEAR(max_x, 120.75f, 0.01f);
  EXPECT_EQ(min_coverage, 0.0f) << "the fringe fades out";
}

TEST(Tessellator, ACircleIsOneQuadOfUnitDiscCoordinates) {
  Path path;
  path.circle(0, 0, 10);
  FrameGeometry g;
  Tessellator().fill(path, kOpaque, Transform{2, 2, 100, 50}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.calls[0].texels, Texels::Shapes);
  ASSERT_EQ(direct(g.calls[0]).count, 6u);
  for (const auto& v : g.vertices) {
    EXPECT_NEAR(std::fabs(v.x - 100), 20.5f, 0.01f);
    EXPECT_NEAR(std::fabs(v.y - 50), 20.5f, 0.01f);
    // The edge of the circle (20 pixels out) is where the texel reaches 1.
    EXPECT_NEAR((v.x - 100) / v.u, 20, 0.01f);
    EXPECT_NEAR((v.y - 50) / v.v, 20, 0.01f);
  }
}

// Where point sprites are allowed, a solid disc wholly in view is one vertex: its centre, the sprite's side
// (fringe included) and its reach in unit radii. One that reaches past the view, or is too wide, stays a
// quad. The discs of a translucent union that overlap claim their pixels as sprites too.
TEST(Tessellator, SolidDiscsWhollyInViewArePointSprites) {
  Path path;
  path.circle(50, 50, 10);
  path.circle(5, 50, 10);     // reaches past the left edge
  path.circle(150, 50, 40);   // wider than the sprites allowed
  path.circle(100, 100, 10);  // overlaps the next one
  path.circle(110, 100, 10);
  Tessellator t;
  t.set_points(64, 200, 120);
  FrameGeometry g;
  t.fill(path, kTranslucent, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  const Claimed& call = as<Claimed>(g.calls[0]);
  ASSERT_EQ(call.alone.sprites.count, 1u);
  const Vertex& sprite = g.vertices[call.alone.sprites.first];
  EXPECT_FLOAT_EQ(sprite.x, 50);
  EXPECT_FLOAT_EQ(sprite.y, 50);
  EXPECT_FLOAT_EQ(sprite.u, 21) << "the diameter and half a pixel of fringe each side";
  EXPECT_FLOAT_EQ(sprite.v, 1.05f) << "the sprite's edge in unit radii";
  EXPECT_EQ(call.alone.triangles.count, 12u) << "the disc past the edge and the wide one stay quads";
  EXPECT_EQ(call.whole.triangles.count + call.partial.triangles.count, 0u);
  ASSERT_EQ(call.whole.sprites.count, 2u);
  ASSERT_EQ(call.partial.sprites.count, 2u);
  EXPECT_FLOAT_EQ(g.vertices[call.whole.sprites.first].u, 19) << "the disc half a pixel smaller";
  EXPECT_FLOAT_EQ(g.vertices[call.partial.sprites.first].u, 21);

  FrameGeometry none;
  Tessellator().fill(path, kTranslucent, Transform{}, none);
  EXPECT_EQ(sprites(none.calls.at(0)), 0u) << "not allowed: quads";
  FrameGeometry gradient;
  t.fill(path, Paint::radial(50, 50, 0, 10, Color{1, 1, 1, 1}, Color{1, 1, 1, 0}), Transform{}, gradient);
  EXPECT_EQ(sprites(gradient.calls.at(0)), 0u) << "a gradient's discs stay quads";
}

// A rounded triangle (three quadratic curves, as the enemies are drawn) turns by more than 15 degrees at
// each flattened point, yet its centre lies near enough every corner's bisector: a ramped fan, one triangle
// per edge, covering its area.
TEST(Tessellator, ARoundedTriangleIsARampedFan) {
  Path path;
  float px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    const float a = 0.3f + 2.0944f * static_cast<float>(i);
    px[i] = 100 + 16.5f * std::cos(a);
    py[i] = 60 + 16.5f * std::sin(a);
  }
  path.move_to((px[2] + px[0]) / 2, (py[2] + py[0]) / 2);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    path.quad_to(px[i], py[i], (px[i] + px[j]) / 2, (py[i] + py[j]) / 2);
  }
  path.close();
  FrameGeometry g;
  Tessellator().fill(path, kOpaque, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  const std::uint32_t triangles = direct(g.calls[0]).count / 3;
  EXPECT_GE(triangles, 12u);
  EXPECT_LE(triangles, 16u) << "one triangle per flattened edge";
  // The area of a quadratic-rounded triangle through the edge midpoints: the midpoint triangle plus
  // three parabolic caps, each two thirds of the triangle it spans; the flattened outline runs inside the
  // curve, by at most the tolerance.
  const float side = 16.5f * std::sqrt(3.0f), mid = 0.25f * std::sqrt(3.0f) * (side / 2) * (side / 2);
  const float area = covered_area(g, direct(g.calls[0]));
  EXPECT_LT(area, 3 * mid);
  EXPECT_GT(area, 3 * mid - 3 * side * kTolerance);
}

TEST(Tessellator, AVignetteLeavesItsTransparentCentreOut) {
  Path path;
  path.rect(0, 0, 400, 300);
  const Paint vignette = Paint::radial(200, 150, 100, 250, Color{0, 0, 0, 0}, Color{0, 0, 0, 0.5f});
  // Edges between pixel centres: the shader works the gradient out, the centre is cut out.
  FrameGeometry g;
  Tessellator().fill(path, vignette, Transform{1, 1, 0.5f, 0}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  EXPECT_EQ(g.calls[0].paint.kind, PaintKind::Radial);
  const float area = covered_area(g, direct(g.calls[0]));
  EXPECT_LT(area, 400 * 300 - 3.1f * 100 * 100) << "the circle of radius 100 is not drawn";
  EXPECT_GT(area, 400 * 300 - 3.15f * 100 * 100);

  FrameGeometry opaque_centre;
  const Paint glow = Paint::radial(200, 150, 100, 250, Color{0, 0, 0, 0.1f}, Color{0, 0, 0, 0.5f});
  Tessellator().fill(path, glow, Transform{1, 1, 0.5f, 0}, opaque_centre);
  EXPECT_NEAR(covered_area(opaque_centre, direct(opaque_centre.calls.at(0))), 400 * 300, 0.5f);
}

// On whole pixels the vignette becomes a mesh whose vertices carry the gradient as coverage of the outer
// colour: exact along each ray from the centre, so every vertex holds the gradient at its own radius.
TEST(Tessellator, AVignetteOnWholePixelsCarriesItsGradientInTheVertices) {
  for (const auto& [inner, outer] : {std::pair{100.0f, 250.0f}, std::pair{100.0f, 180.0f}}) {
    Path path;
    path.rect(0, 0, 400, 300);
    FrameGeometry g;
    Tessellator().fill(path,
                       Paint::radial(200, 150, inner, outer, Color{0, 0, 0, 0}, Color{0, 0, 0.5f, 0.5f}),
                       Transform{}, g);
    ASSERT_EQ(g.calls.size(), 1u);
    const DrawCall& call = g.calls[0];
    EXPECT_EQ(call.paint.kind, PaintKind::Solid);
    EXPECT_FLOAT_EQ(call.paint.inner[2], 0.25f) << "the outer colour, premultiplied";
    EXPECT_FLOAT_EQ(call.paint.inner[3], 0.5f);
    const VertexRange cover = direct(call);  // blended, without the stencil
    float area = 0;
    for (std::uint32_t i = cover.first; i < cover.first + cover.count; ++i) {
      const Vertex& v = g.vertices[i];
      const float r = std::hypot(v.x - 200, v.y - 150);
      EXPECT_NEAR(v.coverage, std::clamp((r - inner) / (outer - inner), 0.0f, 1.0f), 1e-3f) << r;
      EXPECT_GE(r, inner - kTolerance) << "nothing inside the inner circle";
      EXPECT_TRUE(v.x >= 0 && v.x <= 400 && v.y >= 0 && v.y <= 300);
    }
    area = std::fabs(signed_area(g, cover));
    EXPECT_NEAR(area, 400 * 300 - 3.1416f * inner * inner, 3.1416f * inner * 2 * kTolerance) << outer;
  }
}

// A lone rectangle on whole pixels: no fringe; a solid or axis-aligned linear paint as flat bands of
// rows (or columns) that round to one colour, without blending when opaque.
TEST(Tessellator, ARectangleOnWholePixelsIsDrawnInFlatBands) {
  Path path;
  path.rect(0, 0, 100, 60);
  const auto fill = [&](const Paint& paint, FrameGeometry& g) {
    Tessellator().fill(path, paint, Transform{1, 1, 10, 20}, g);
    return g.calls.at(0);
  };
  FrameGeometry solid;
  const DrawCall s = fill(kOpaque, solid);
  EXPECT_TRUE(as<PixelRects>(s).opaque);
  EXPECT_NE(s.texels, Texels::Bands);
  EXPECT_EQ(as<PixelRects>(s).rects.count, 6u) << "one quad";
  FrameGeometry translucent;
  EXPECT_FALSE(as<PixelRects>(fill(kTranslucent, translucent)).opaque) << "a translucent paint blends";

  // Rows 20 to 80 from (0, 0, 0) to (0, 0, 0.5): the blue channel takes 65 values, one band each.
  FrameGeometry g;
  const DrawCall d = fill(Paint::linear(0, 0, 0, 60, kBlack, Color{0, 0, 0.5f, 1}), g);
  EXPECT_EQ(d.texels, Texels::Bands);
  EXPECT_TRUE(as<PixelRects>(d).opaque);
  const VertexRange d_rects = as<PixelRects>(d).rects;
  const std::uint32_t bands = d_rects.count / 6;
  EXPECT_GE(bands, 55u);
  EXPECT_LE(bands, 60u) << "never more than one band per row";
  float rows = 0;
  int last_blue = -1;
  for (std::uint32_t i = d_rects.first; i < d_rects.first + d_rects.count; i += 6) {
    const Vertex& top_left = g.vertices[i];
    const Vertex& bottom_right = g.vertices[i + 2];
    EXPECT_EQ(top_left.x, 10);
    EXPECT_EQ(bottom_right.x, 110);
    EXPECT_EQ(top_left.y, std::round(top_left.y)) << "bands end on whole rows";
    rows += bottom_right.y - top_left.y;
    // Each band's position is its first row's centre, and the bands' colours differ.
    EXPECT_NEAR(top_left.u, (top_left.y + 0.5f - 20) / 60, 1e-5f);
    const int blue = static_cast<int>(std::lround(0.5f * top_left.u * 255));
    EXPECT_NE(blue, last_blue);
    last_blue = blue;
  }
  EXPECT_EQ(rows, 60);

  FrameGeometry across;
  const DrawCall h = fill(Paint::linear(50, 0, 60, 0, kBlack, Color{1, 1, 1, 1}), across);
  EXPECT_EQ(h.texels, Texels::Bands);
  const VertexRange h_rects = as<PixelRects>(h).rects;
  EXPECT_EQ(across.vertices[h_rects.first].y, 20) << "a horizontal gradient makes columns";
  EXPECT_EQ(across.vertices[h_rects.first + 2].y, 80);
  EXPECT_EQ(across.vertices[h_rects.first + 2].x, 60) << "clamped to the start colour before x = 60";

  FrameGeometry slanted;
  EXPECT_NE(fill(Paint::linear(0, 0, 60, 60, kBlack, Color{1, 1, 1, 1}), slanted).texels, Texels::Bands);
  FrameGeometry off_pixels;
  Tessellator().fill(path, kOpaque, Transform{1, 1, 10.5f, 20}, off_pixels);
  EXPECT_FALSE(std::holds_alternative<PixelRects>(off_pixels.calls.at(0).strategy));
}

// The window's backdrop under an opaque playfield: only the bars beside the playfield are drawn.
TEST(Tessellator, AnOpaqueRectangleOnWholePixelsCutsItselfOutOfTheRectanglesBeforeIt) {
  FrameGeometry g;
  Tessellator t;
  Path window;
  window.rect(0, 0, 1920, 1080);
  t.fill(window, Paint::linear(0, 0, 0, 1080, Color{0, 0, 0.1f, 1}, Color{0, 0, 0.3f, 1}), Transform{}, g);
  Path playfield;
  playfield.rect(240, 0, 1440, 1080);
  t.fill(playfield, kOpaque, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 2u);
  const VertexRange backdrop = as<PixelRects>(g.calls[0]).rects;
  EXPECT_NEAR(signed_area(g, backdrop), 2 * 240 * 1080, 1);
  for (std::uint32_t i = backdrop.first; i < backdrop.first + backdrop.count; ++i)
    EXPECT_TRUE(g.vertices[i].x <= 240 || g.vertices[i].x >= 1680);
  EXPECT_EQ(as<PixelRects>(g.calls[1]).rects.first, backdrop.first + backdrop.count);

  Path translucent;
  translucent.rect(0, 0, 100, 100);
  t.fill(translucent, kTranslucent, Transform{}, g);
  t.fill(translucent, kTranslucent, Transform{}, g);
  EXPECT_NEAR(signed_area(g, as<PixelRects>(g.calls.back()).rects), 100 * 100, 1)
      << "nothing is cut under a translucent one";
  EXPECT_NEAR(signed_area(g, as<PixelRects>(g.calls[g.calls.size() - 2]).rects), 100 * 100, 1);

  t.fill(translucent, kOpaque, Transform{}, g);
  EXPECT_EQ(g.calls.size(), 4u) << "a rectangle wholly hidden is dropped with its call";
}

TEST(Tessellator, CircleSegmentsKeepWithinTolerance) {
  for (float r : {0.0f, 1.0f, 5.0f, 15.0f, 100.0f, 1000.0f, 1e9f}) {
    const int n = circle_segments(r);
    EXPECT_EQ(n % 4, 0) << r;
    EXPECT_GE(n, 8) << r;
    EXPECT_LE(n, 1024) << r;
    if (r >= 1 && r <= 1000) {
      EXPECT_LE(r * (1 - std::cos(3.14159265f / n)), kTolerance * 1.01f) << r;
    }
  }
  EXPECT_LT(circle_segments(15), circle_segments(300));
}

// Translucent strokes claim their pixels where their pieces may overlap: at joins, and where contours
// come near each other. A lone segment, round caps included, is drawn as it is.
TEST(Tessellator, TranslucentStrokesClaimTheirPixels) {
  Path path;
  path.move_to(0, 0);
  path.line_to(100, 0);
  Path corner;
  corner.move_to(0, 0);
  corner.line_to(100, 0);
  corner.line_to(100, 50);
  Path segments;  // three segments: the first two cross, the third is far from both
  segments.move_to(0, 0);
  segments.line_to(100, 100);
  segments.move_to(0, 100);
  segments.line_to(100, 0);
  segments.move_to(300, 0);
  segments.line_to(400, 0);
  FrameGeometry g;
  Tessellator t;
  t.stroke(path, kOpaque.with_width(4), Transform{}, g);
  t.stroke(corner, kTranslucent.with_width(4), Transform{}, g);
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_FALSE(claims(g.calls[0]));
  EXPECT_TRUE(claims(g.calls[1])) << "pieces overlap at joins";
  const Claimed& corner_call = as<Claimed>(g.calls[1]);
  EXPECT_EQ(corner_call.alone.triangles.count, 0u);
  EXPECT_EQ(corner_call.whole.triangles.first, corner_call.partial.triangles.first)
      << "wide: its wholly covered pixels first";
  EXPECT_EQ(corner_call.whole.triangles.count, corner_call.partial.triangles.count);
  t.stroke(corner, kTranslucent.with_width(2), Transform{}, g);
  EXPECT_EQ(as<Claimed>(g.calls.back()).whole.triangles.count, 0u) << "thin: one pass";
  t.stroke(path, kTranslucent.with_width(4).with_cap(LineCap::Round), Transform{}, g);
  EXPECT_FALSE(claims(g.calls.back())) << "a lone segment and its caps do not overlap";
  Path rings;  // a wide circle alone, a narrow one, two that overlap
  rings.circle(300, 300, 20);
  rings.circle(400, 300, 4);
  rings.circle(500, 300, 20);
  rings.circle(530, 300, 20);
  t.stroke(rings, kTranslucent.with_width(4), Transform{}, g);
  EXPECT_TRUE(claims(g.calls.back()));
  EXPECT_GT(as<Claimed>(g.calls.back()).alone.triangles.count, 0u)
      << "a lone wide circle is a ring that never overlaps itself";
  FrameGeometry lone_ring;
  Path wide, narrow;
  wide.circle(300, 300, 20);
  narrow.circle(400, 300, 4);
  t.stroke(wide, kTranslucent.with_width(4), Transform{}, lone_ring);
  t.stroke(narrow, kTranslucent.with_width(4), Transform{}, lone_ring);
  EXPECT_FALSE(claims(lone_ring.calls.at(0)));
  EXPECT_TRUE(claims(lone_ring.calls.at(1))) << "narrower than two reaches: its inner side may fold";
  EXPECT_EQ(as<Claimed>(g.calls.back()).alone.triangles.count, direct(lone_ring.calls[0]).count);
  t.stroke(segments, kTranslucent.with_width(4), Transform{}, g);
  EXPECT_TRUE(claims(g.calls.back())) << "crossing segments";
  EXPECT_EQ(as<Claimed>(g.calls.back()).alone.triangles.count, 6u) << "the far one is drawn as it is";
  EXPECT_EQ(as<Claimed>(g.calls.back()).partial.triangles.count, 12u);
  // One quad half a pixel wider on each side, ending flat at both ends; the edges are where |u| is 1.
  ASSERT_EQ(direct(g.calls[0]).count, 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    const Vertex& v = g.vertices[i];
    EXPECT_TRUE(v.x == 0 || v.x == 100) << v.x;
    EXPECT_NEAR(std::fabs(v.y), 2.5f, 1e-4f);
    EXPECT_NEAR(v.y / v.u, 2, 1e-4f);
  }
}

// A round cap is the outer half of a disc: it meets the segment's quad along the end line and reaches
// half a width (and the fringe) beyond the end point. A solid stroke of lone segments with round caps is
// one quad per segment, a capsule, whose texel runs along the segment too and whose coverage carries the
// segment's half length, in half widths.
TEST(Tessellator, RoundCapsMeetTheSegmentWithoutOverlap) {
  Path path;
  path.move_to(0, 0);
  path.line_to(100, 0);
  const Paint gradient = Paint::linear(0, 0, 100, 0, Color{1, 1, 1, 1}, Color{0, 0, 0, 1});
  for (const Paint& paint : {gradient, kOpaque}) {
    FrameGeometry g;
    Tessellator().stroke(path, paint.with_width(4).with_cap(LineCap::Round), Transform{}, g);
    ASSERT_EQ(g.calls.size(), 1u);
    const VertexRange cover = direct(g.calls[0]);
    const bool capsule = paint.kind == PaintKind::Solid;
    EXPECT_EQ(g.calls[0].texels == Texels::Capsules, capsule);
    ASSERT_EQ(cover.count, capsule ? 6u : 18u) << "the segment and two caps, a quad each, or one capsule";
    EXPECT_NEAR(covered_area(g, cover), (100 + 2 * 2.5f) * 5, 0.01f) << "no area counted twice";
    float min_x = 0, max_x = 0;
    for (std::uint32_t i = cover.first; i < cover.first + cover.count; ++i) {
      const Vertex& v = g.vertices[i];
      min_x = std::min(min_x, v.x);
      max_x = std::max(max_x, v.x);
      if (!capsule) continue;
      EXPECT_FLOAT_EQ(v.coverage, 25) << "half the length over half the width";
      EXPECT_NEAR(v.v, (v.x - 50) / 2, 1e-4f) << "along, in half widths from the middle";
      EXPECT_NEAR(v.u, v.y / 2, 1e-4f) << "across, in half widths";
    }
    EXPECT_NEAR(min_x, -2.5f, 1e-4f);
    EXPECT_NEAR(max_x, 102.5f, 1e-4f);
  }
}

// Gentle joins are mitered within the segments' quads: each segment is one quad, and neighbours share the
// miter edge exactly, so nothing lies twice and nothing is missing.
TEST(Tessellator, GentleJoinsAreMiteredWithinTheSegments) {
  Path path;
  path.move_to(0, 0);
  path.line_to(40, 5);
  path.line_to(80, 0);
  path.line_to(120, 10);
  FrameGeometry g;
  Tessellator().stroke(path, kOpaque.with_width(4), Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  const VertexRange cover = direct(g.calls[0]);
  ASSERT_EQ(cover.count, 18u) << "three quads, no wedges";
  // Quad i is a0 b0 b1, a0 b1 a1: its far end (b0, b1) is the next one's near end (a0, a1).
  for (std::uint32_t q = 0; q + 1 < 3; ++q) {
    const Vertex *this_quad = &g.vertices[cover.first + 6 * q], *next = this_quad + 6;
    EXPECT_EQ(this_quad[1].x, next[0].x);
    EXPECT_EQ(this_quad[1].y, next[0].y);
    EXPECT_EQ(this_quad[2].x, next[5].x);
    EXPECT_EQ(this_quad[2].y, next[5].y);
  }
  // Each quad stays a band 2.5 pixels either side of its own segment, where |u| reaches 1.25.
  for (std::uint32_t i = cover.first; i < cover.first + cover.count; ++i)
    EXPECT_FLOAT_EQ(std::fabs(g.vertices[i].u), 1.25f);
  EXPECT_NEAR(covered_area(g, cover), 5 * (std::hypot(40.f, 5.f) * 2 + std::hypot(40.f, 10.f)), 1.0f);
}

TEST(Tessellator, MiterBecomesABevelPastTheLimit) {
  // Both corners turn back sharply; the miter of the sharper one would be far longer than 10 widths.
  auto join_extent = [](float dy) {
    Path path;
    path.move_to(0, 0);
    path.line_to(100, 0);
    path.line_to(0, dy);
    FrameGeometry g;
    Tessellator().stroke(path, kOpaque.with_width(2), Transform{}, g);
    float max_x = 0;
    for (const auto& v : g.vertices) max_x = std::max(max_x, v.x);
    return max_x;
  };
  EXPECT_GT(join_extent(60), 101.5f) << "a 31 degree turn-back keeps its miter";
  EXPECT_LT(join_extent(5), 101.01f) << "a 3 degree turn-back is beveled";
}

TEST(Tessellator, DegeneratePathsDrawNothingAndNeverCrash) {
  FrameGeometry g;
  Tessellator t;
  Path empty;
  t.fill(empty, kOpaque, Transform{}, g);
  t.stroke(empty, kOpaque, Transform{}, g);
  Path line;
  line.move_to(0, 0);
  line.line_to(5, 5);
  t.fill(line, kOpaque, Transform{}, g);  // no area
  Path nan;
  nan.move_to(0, 0);
  nan.line_to(std::nanf(""), 5);
  nan.line_to(5, 0);
  t.fill(nan, kOpaque, Transform{}, g);
  t.stroke(nan, kOpaque, Transform{}, g);
  t.stroke(line, kOpaque.with_width(0), Transform{}, g);
  EXPECT_TRUE(g.calls.empty());
  EXPECT_TRUE(g.vertices.empty());

  Path dot;
  dot.move_to(3, 3);
  dot.line_to(3, 3);
  t.stroke(dot, kOpaque.with_width(4), Transform{}, g);
  EXPECT_TRUE(g.calls.empty()) << "a zero-length butt stroke shows nothing";
  t.stroke(dot, kOpaque.with_width(4).with_cap(LineCap::Round), Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u) << "a zero-length round stroke is a dot";
  EXPECT_EQ(direct(g.calls[0]).count, 6u) << "one disc";
  EXPECT_NEAR(std::fabs(signed_area(g, direct(g.calls[0]))), 5 * 5, 0.01f)
      << "a disc of radius 2, half a pixel more";
}

TEST(Tessellator, ALineAfterCloseStartsAtTheClosedContoursStart) {
  Path path;
  path.move_to(10, 10);
  path.line_to(20, 10);
  path.line_to(20, 20);
  path.close();
  path.line_to(0, 20);  // a new contour from (10, 10)
  path.line_to(0, 10);
  FrameGeometry g;
  Tessellator().fill(path, kOpaque, Transform{}, g);
  ASSERT_EQ(g.calls.size(), 1u);
  // Two triangles of area 50 each: the second exists only if its contour began at (10, 10). Their sharp
  // corners take a little more than their area (the fringe's miters).
  EXPECT_NEAR(covered_area(g, direct(g.calls[0])), 100, 2.0f);
}

TEST(TessellatingCanvas, TextIsAlignedAboutXAndHangsBelowY) {
  TessellatingCanvas c;
  auto font = c.register_font(font::inter_bold());
  ASSERT_TRUE(font.ok());
  c.begin_frame(400, 200);
  c.translate(200, 100);
  const Paint white = Paint::solid(Color{1, 1, 1, 1});
  const char* text = "SCORE";
  const float width = c.measure_text(text, TextStyle{*font, 20, Align::Left});
  struct Case {
    Align align;
    float left;  // expected left end of the line, window pixels
  } cases[] = {{Align::Left, 250}, {Align::Center, 250 - width / 2}, {Align::Right, 250 - width}};
  for (const auto& k : cases) {
    const auto before = c.geometry().vertices.size();
    c.fill_text(50, -80, text, white, TextStyle{*font, 20, k.align});
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    for (auto i = before; i < c.geometry().vertices.size(); ++i) {
      const Vertex& v = c.geometry().vertices[i];
      min_x = std::min(min_x, v.x);
      max_x = std::max(max_x, v.x);
      min_y = std::min(min_y, v.y);
      max_y = std::max(max_y, v.y);
    }
    EXPECT_NEAR(min_x, k.left, 3.0f) << static_cast<int>(k.align);
    EXPECT_NEAR(max_x, k.left + width, 3.0f) << static_cast<int>(k.align);
    EXPECT_GE(min_y, 20.0f) << "nothing above the top of the text";
    EXPECT_LE(max_y, 20.0f + 20.0f) << "capitals end within the size";
  }
  c.end_frame();
  ASSERT_EQ(c.geometry().calls.size(), 1u) << "three lines of one colour share a draw call";
  EXPECT_EQ(c.geometry().calls[0].kind, DrawKind::Text);

  c.begin_frame(400, 200);
  EXPECT_TRUE(c.geometry().vertices.empty()) << "a new frame starts empty";
  c.fill_text(0, 0, "X", white, TextStyle{FontId{9}, 20, Align::Left});
  EXPECT_TRUE(c.geometry().calls.empty()) << "an unknown font draws nothing";
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

TEST(GlyphAtlas, AFullAtlasDropsGlyphsForOneFrameThenStartsAfresh) {
  FontSet fonts;
  auto font = fonts.add(font::inter_bold());
  ASSERT_TRUE(font.ok());
  GlyphAtlas atlas(64);
  const ShapedLine* line = fonts.shape(*font, 24, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  int placed = 0;
  for (const auto& g : line->glyphs) placed += atlas.find_or_add(fonts, *font, 24, g.glyph) != nullptr;
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 26) << "a 64 x 64 atlas cannot hold the alphabet in 24-pixel capitals";
  atlas.mark_uploaded();

  atlas.begin_frame();
  EXPECT_EQ(atlas.dirty_first(), 0);
  EXPECT_EQ(atlas.dirty_end(), 64) << "the emptied atlas is uploaded whole";
  const AtlasGlyph* j = atlas.find_or_add(fonts, *font, 24, line->glyphs.back().glyph);
  ASSERT_NE(j, nullptr) << "the glyph that did not fit gets a place in the next frame";
  EXPECT_EQ(j->x, 0);
  EXPECT_EQ(j->y, 0);

  const ShapedLine* huge = fonts.shape(*font, 200, "W");
  EXPECT_EQ(atlas.find_or_add(fonts, *font, 200, huge->glyphs[0].glyph), nullptr);
  atlas.mark_uploaded();
  atlas.begin_frame();
  EXPECT_EQ(atlas.dirty_end(), 0) << "a glyph too large for any atlas does not empty it every frame";
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

TEST(Tessellator, BrokenCurvesAndHugeCirclesStayBounded) {
  FrameGeometry g;
  Tessellator t;
  Path path;
  path.move_to(0, 0);
  path.quad_to(std::nanf(""), 0, 10, 10);
  path.move_to(0, 0);
  path.quad_to(1e30f, 1e30f, 10, 0);
  path.line_to(0, 10);
  path.circle(0, 0, INFINITY);
  path.circle(0, 0, 1e9f);
  t.fill(path, Paint::solid(Color{1, 1, 1, 1}), Transform{}, g);
  EXPECT_LT(g.vertices.size(), 20000u);
}

TEST(TessellatingCanvas, DrawingAfterEndFrameStartsANewFrame) {
  TessellatingCanvas c;
  Path square;
  square.rect(0, 0, 10, 10);
  for (int frame = 0; frame < 3; ++frame) {
    c.fill(square, Paint::solid(Color{1, 1, 1, 1}));  // no begin_frame
    c.end_frame();
  }
  EXPECT_EQ(c.geometry().calls.size(), 1u) << "frames without begin_frame must not pile up";
}

// A layer's calls are marked and tessellated in the layer's pixels; nothing drawn after it merges into them
// or cuts them, and an opaque cover of the layer drops what came before it.
TEST(TessellatingCanvasLayer, MarksItsCallsInTheLayersPixels) {
  TessellatingCanvas c;
  auto font = c.register_font(font::inter_bold());
  ASSERT_TRUE(font.ok());
  const TextStyle style{*font, 16, Align::Left};
  const Paint white = Paint::solid(Color{1, 1, 1, 1});
  c.begin_frame(200, 100);
  c.begin_path();
  c.circle(50, 50, 10);
  c.fill(white);  // hidden by the layer's cover below: dropped
  c.begin_layer(0.5f);
  c.begin_path();
  c.rect(0, 0, 200, 100);
  c.fill(Paint::solid(Color{0, 0, 0, 1}));
  c.fill_text(10, 10, "IN", white, style);
  c.end_layer();
  c.fill_text(10, 40, "OUT", white, style);  // same colour, next in the vertices: still a call of its own
  c.begin_path();
  c.rect(0, 0, 20, 20);
  c.fill(Paint::solid(Color{0, 1, 0, 1}));  // opaque on whole pixels: would cut the call before it
  c.end_frame();

  const FrameGeometry& g = c.geometry();
  ASSERT_TRUE(g.layer);
  EXPECT_EQ(g.layer->first_call, 0u);
  EXPECT_EQ(g.layer->end_call, 2u);
  EXPECT_EQ(g.layer->width, 100);
  EXPECT_EQ(g.layer->height, 50);
  ASSERT_EQ(g.calls.size(), 4u);
  float right = 0, bottom = 0;
  const VertexRange layer_rect = as<PixelRects>(g.calls[0]).rects;
  for (std::uint32_t i = layer_rect.first; i < layer_rect.first + layer_rect.count; ++i) {
    right = std::max(right, g.vertices[i].x);
    bottom = std::max(bottom, g.vertices[i].y);
  }
  EXPECT_FLOAT_EQ(right, 100);
  EXPECT_FLOAT_EQ(bottom, 50);
  EXPECT_EQ(g.calls[1].kind, DrawKind::Text);
  EXPECT_EQ(g.calls[2].kind, DrawKind::Text);

  // A veil over the whole view right after the layer joins it, in the layer's pixels.
  c.begin_frame(200, 100);
  c.begin_layer(0.5f);
  c.begin_path();
  c.rect(0, 0, 200, 100);
  c.fill(white);
  c.end_layer();
  c.begin_path();
  c.rect(-10, -10, 220, 120);
  c.fill(Paint::solid(Color{0, 0, 0, 0.5f}));
  c.end_frame();
  ASSERT_TRUE(c.geometry().layer);
  EXPECT_EQ(c.geometry().layer->end_call, 2u);
  EXPECT_EQ(c.geometry().calls.size(), 2u);

  c.begin_frame(200, 100);
  c.begin_layer(1.0f);  // no layer at full scale
  c.begin_path();
  c.rect(0, 0, 200, 100);
  c.fill(white);
  c.end_layer();
  c.end_frame();
  EXPECT_FALSE(c.geometry().layer);
}

}  // namespace
}  // namespace canvas
