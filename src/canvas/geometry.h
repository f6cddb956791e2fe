// FrameGeometry: one frame of drawing, tessellated into plain arrays, ready for one upload.
//
// The tessellator and the text layout append to it; the GL backend uploads `vertices` once and walks
// `calls` in order. Tests read it directly, without a GPU.
//
// Most draw calls are "stencil, then cover":
//   - stencil pass: the `stencil` triangles are drawn into the stencil buffer only (fills count the
//     winding number: front faces increment, back faces decrement; strokes just mark). Empty when the
//     shape cannot overlap itself (convex contours apart from each other, an opaque stroke, text).
//   - fringe pass (stencilled fills only): the anti-aliasing fringes along the fill's edges, drawn with
//     the paint where the stencil is still zero, that is just outside the shape.
//   - cover pass: the `cover` triangles are drawn with the paint where the stencil is not zero, and
//     reset the stencil to zero as they go, so each pixel is blended exactly once. Without a stencil
//     pass the cover triangles (fringes included) are drawn as they are.
// Translucent strokes, and translucent fills made of convex contours all wound one way (their non-zero
// fill is their union), are "claimed" instead (DrawCall::claim): one pass, each pixel painted by the
// first piece that shows there.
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
#include <vector>

#include "canvas/canvas.h"

namespace canvas {

struct Vertex {
  float x = 0, y = 0;  // window pixels
  // Text: glyph atlas texel coordinates, normalised 0..1. Discs and stroke segments: unit disc
  // coordinates. Banded gradients: the gradient position in u.
  float u = 0, v = 0;
  float coverage = 1;  // 0..1, multiplies the paint: 0 at the outer edge of an anti-aliasing fringe
};

enum class DrawKind : std::uint8_t {
  Fill,    // non-zero fill: winding counted in the stencil pass
  Stroke,  // stroke: any coverage marks the stencil
  Text,    // glyph quads sampled from the atlas, drawn directly
};

// A Paint in window pixels with premultiplied colours.
struct DrawPaint {
  PaintKind kind = PaintKind::Solid;
  float inner[4] = {0, 0, 0, 0};
  float outer[4] = {0, 0, 0, 0};
  float start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  float inner_radius = 0, outer_radius = 0;
};

// A range of `Vertex` entries drawn as a triangle list.
struct VertexRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// DEBT: about six drawing strategies hide in the combinations of these flags and ranges, decoded inline
// in GlCanvas::submit; each wants a type of its own and one function per strategy on both sides.
struct DrawCall {
  DrawKind kind = DrawKind::Fill;
  DrawPaint paint;
  VertexRange stencil;  // count 0: no stencil pass
  VertexRange fringe;   // stencilled fills: the edge fringes, drawn outside the stencilled shape
  VertexRange cover;
  bool shaped = false;  // holds discs or stroke segments, whose coverage the shader works out
  // A linear gradient drawn in bands: each vertex carries its gradient position in `u` (the same for all
  // corners of a band), so that the shader needs no gradient arithmetic.
  bool banded = false;
  // Every pixel the call touches is fully covered by an opaque paint: drawn without blending.
  bool opaque = false;
  // The cover is axis-aligned quads on whole pixels, without stencil or fringe, each as six vertices
  // (top-left, top-right, bottom-right, top-left, bottom-right, bottom-left).
  bool rects = false;
  // Translucent pieces that may overlap, drawn without the stencil and still blended once: the first
  // piece that shows at a pixel claims it, and the call's later pieces leave it alone. With a `fringe`,
  // the `cover` is drawn first for its wholly covered pixels only, and the `fringe` after it: for a fill
  // the cover holds the fans shrunk inside their fringes and the discs, the fringe the fringes and the
  // discs again; for a wide stroke both are the stroke.
  bool claim = false;
  // With `claim`: the pieces that overlap no other piece of the call, drawn as they are (without claims,
  // each pixel once) before the claims.
  VertexRange alone;
  // Every piece is a stroke segment with round caps drawn as one quad, a capsule: the texel is the unit
  // disc's across the segment (u) and along it (v, 0 at the segment's middle), and the coverage carries
  // the segment's half length in half widths instead (the shader's distance is to the segment).
  bool capsules = false;
  // Solid discs that overlap no other piece of the call, drawn first as point sprites, one vertex each:
  // (x, y) the centre, u the point's side in pixels (the disc's diameter plus its fringe), v the reach of
  // the sprite in the disc's unit radii. A software renderer sets up one square per disc instead of two
  // triangles, and shades the pixels along their shared diagonal once.
  VertexRange points;
  // With `claim`: discs as point sprites drawn with the `cover` (the sprite of the disc half a pixel
  // smaller) and with the `fringe` (the whole disc's).
  VertexRange points_cover, points_fringe;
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
