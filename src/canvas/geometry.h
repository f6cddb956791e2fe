// FrameGeometry: one frame of drawing, tessellated into plain arrays, ready for one upload.
//
// The tessellator and the text layout append to it; the GL backend uploads `vertices` once and walks
// `calls` in order, drawing each by its strategy (DrawCall::strategy). Tests read it directly, without a GPU.
//
// Strategies: how a call keeps each pixel blended exactly once.
//   - Direct: the pieces are drawn as they are, because none can paint a pixel twice where it would show
//     (they lie apart, or the paint is opaque and the fill is their union).
//   - PixelRects: axis-aligned quads on whole pixels, which cover every pixel wholly or not at all: no
//     fringe, flat colour, and no blending when opaque.
//   - Claimed: translucent pieces that may overlap, drawn without the stencil and still blended once:
//     the first piece that shows at a pixel claims it (in the depth buffer), and the call's later pieces
//     leave it alone.
//   - Stencilled: stencil, then cover, for what only the winding count can fill (holes, concave shapes
//     whose fans would overlap): the winding triangles count in the stencil, the fringes are drawn just
//     outside the shape, and the cover is drawn where the count is not zero, resetting it as it goes.
//
// Anti-aliasing is by edge fringes, with one sample per pixel: every edge of a polygon fill gets a strip
// one pixel wide, from half a pixel inside (coverage 1) to half a pixel outside (coverage 0), and the
// paint's colour is multiplied by the interpolated coverage; the polygon is shrunk by half a pixel inside
// the strip, so that it covers its true area. A convex or star-shaped polygon drawn without claims is one
// triangle per edge instead, from its centre out to the edge's fringe, whose coverage (the distance to the
// edge, plus half a pixel) runs past 1 inside and is clamped by the shader. Discs (ellipses) and stroke
// segments are single quads half a pixel larger than the shape, whose coverage the shader works out from the
// texel coordinates (solid discs wholly in view may be point sprites instead, and a round-capped lone
// segment is one quad with its caps, a capsule). A rectangle whose edges lie on whole pixels covers every
// pixel wholly or not at all: it has no fringe.
//
// Coordinates are window pixels (the transform is already applied), y downwards. Colours are
// premultiplied here, ready for blending with (ONE, ONE_MINUS_SRC_ALPHA).
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "canvas/canvas.h"

namespace canvas {

struct Vertex {
  float x = 0, y = 0;  // window pixels
  float u = 0, v = 0;  // what they hold depends on the call's Texels
  float coverage = 1;  // 0..1, multiplies the paint: 0 at the outer edge of an anti-aliasing fringe
};

enum class DrawKind : std::uint8_t {
  Fill,    // non-zero fill
  Stroke,  // stroke
  Text,    // glyph quads sampled from the atlas
};

// What the texel coordinates (u, v) of a call's vertices hold, which decides how the shader finds a
// pixel's coverage or colour.
enum class Texels : std::uint8_t {
  None,  // nothing: the coverage is the vertices' own
  // Discs and stroke segments: the unit disc's coordinates, whose length is 1 on the edge; the shader
  // works out their coverage. Other pieces of the call carry (0, 0), fully covered.
  Shapes,
  // Every piece is a stroke segment with round caps drawn as one quad, a capsule: the texel is the unit
  // disc's across the segment (u) and along it (v, 0 at the segment's middle), and the coverage carries
  // the segment's half length in half widths instead (the shader's distance is to the segment).
  Capsules,
  // A linear gradient drawn in bands: u is the gradient position (the same for all corners of a band),
  // so that the shader needs no gradient arithmetic.
  Bands,
  Glyphs,  // glyph atlas texel coordinates, normalised 0..1
};

// A Paint in window pixels with premultiplied colours.
struct DrawPaint {
  PaintKind kind = PaintKind::Solid;
  float inner[4] = {0, 0, 0, 0};
  float outer[4] = {0, 0, 0, 0};
  float start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  float inner_radius = 0, outer_radius = 0;
};

// A range of `Vertex` entries.
struct VertexRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool empty() const { return count == 0; }
};

// Pieces of a shape: a triangle list, and solid discs as point sprites, one vertex each: (x, y) the
// centre, u the point's side in pixels (the disc's diameter plus its fringe), v the reach of the sprite
// in the disc's unit radii. A software renderer sets up one square per disc instead of two triangles, and
// shades the pixels along their shared diagonal once. The sprites are drawn first, unless said otherwise.
struct Pieces {
  VertexRange triangles;
  VertexRange sprites;
  bool empty() const { return triangles.empty() && sprites.empty(); }
};

// Drawn as they are, each pixel as often as pieces cover it.
struct Direct {
  Pieces pieces;
};

// Axis-aligned quads on whole pixels, without stencil or fringe, each as six vertices (top-left,
// top-right, bottom-right, top-left, bottom-right, bottom-left).
struct PixelRects {
  VertexRange rects;
  bool opaque = false;  // every pixel is fully covered by an opaque paint: drawn without blending
};

// Translucent pieces that may overlap, blended once by claiming each pixel for the first piece that shows
// there. For a fill, `whole` holds the fans shrunk inside their fringes and the discs half a pixel smaller,
// `partial` the fringes and the whole discs; for a wide stroke both are the stroke, for a thin one (next
// to no wholly covered pixels) only `partial` is.
struct Claimed {
  Pieces alone;    // overlap no other piece of the call: drawn first, as they are
  Pieces whole;    // then claim the pixels they cover wholly (triangles first, then sprites)
  Pieces partial;  // then claim the pixels where they show at all (triangles first, then sprites)
};

// Stencil, then cover (fills only).
struct Stencilled {
  // Counted in the stencil: front faces increment, back faces decrement. Discs count only where they
  // cover a pixel fully (the shader drops the rest), so that their fringes are drawn outside.
  VertexRange winding;
  VertexRange fringe;  // the edge fringes and the discs, drawn where the count is zero, just outside
  VertexRange cover;   // quads over the shape, drawn where the count is not zero
};

using Strategy = std::variant<Direct, PixelRects, Claimed, Stencilled>;

struct DrawCall {
  DrawKind kind = DrawKind::Fill;
  DrawPaint paint;
  Texels texels = Texels::None;
  Strategy strategy;
};

// Calls drawn into a layer of the frame at a lower scale, then scaled up over the view (Canvas::begin_layer):
// their coordinates are the layer's pixels.
struct ScaledLayer {
  std::uint32_t first_call = 0, end_call = 0;
  float scale = 1;
  int width = 1, height = 1;  // pixels of the layer
};

struct FrameGeometry {
  std::vector<Vertex> vertices;
  std::vector<DrawCall> calls;
  std::optional<ScaledLayer> layer;
  // Calls before this one may not be merged with or cut by later ones: they lie across a layer's edge.
  std::uint32_t sealed_calls = 0;

  // Drops the contents and keeps the capacity, so a steady frame stops allocating.
  void clear() {
    vertices.clear();
    calls.clear();
    layer.reset();
    sealed_calls = 0;
  }
};

// The paint in window pixels under `t`, premultiplied. Radii scale by the geometric mean of the scales.
DrawPaint to_draw_paint(const Paint& paint, const Transform& t);

}  // namespace canvas
