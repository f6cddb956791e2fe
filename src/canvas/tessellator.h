// Tessellator: turns each fill and stroke into one draw call of canvas/geometry.h and its vertices.
//
// Flattening
//   Curves and ellipses are flattened in window pixels after the transform, so that a small circle gets a
//   few segments and a large one many, always within `kTolerance` of the true curve. Every edge gets an
//   anti-aliasing fringe one pixel wide (see canvas/geometry.h). Contours with a coordinate that is not a
//   number are dropped.
//
// Fills take the first of these strategies that fits the path and the paint.
//
// Pixel rectangles (fill_pixel_rect: PixelRects)
//   For: a lone axis-aligned rectangle whose edges lie on whole pixels (backdrops, panels, bars).
//   Chosen: when the path is that one rectangle and its paint is solid or an axis-aligned linear gradient.
//   Emits: no fringe; bands of whole rows (or columns) within which the gradient rounds to one 8-bit
//   colour, each flat (Texels::Bands), one band for a solid paint; drawn without blending when opaque.
//   Such an opaque rectangle also cuts itself out of a rectangle drawn just before it the same way (a
//   backdrop under the playfield). Under a radial gradient transparent inside its inner radius (a
//   vignette) the rectangle is instead a mesh of rays whose vertices carry the gradient as coverage of the
//   outer colour, the rays as far apart as half an 8-bit step of the gradient allows (Direct).
//
// Direct fills (fill_direct: Direct)
//   For: shapes whose pieces cannot paint a pixel twice where it shows.
//   Chosen: when every contour is convex, or star-shaped about the mean of its points (a wobbly polygon),
//   and either the paint is opaque and all contours wind one way (their non-zero fill is their union,
//   without holes, and painting an opaque pixel twice shows nothing), or all are convex and alone or with
//   extents apart from each other.
//   Emits: each polygon as a ramped fan: a triangle per edge from the contour's centre to the edge moved
//   half a pixel out, whose coverage is the distance to the edge plus half a pixel (clamped by the
//   shader), fill and fringe at once. A ramped fan takes a sharp corner only where the line from its
//   centre stays near enough the corner's bisector that the coverage there is off by no more than at a
//   gentle turn; otherwise the contour is a fan shrunk by half a pixel and fringe strips. Each ellipse is
//   one quad (Texels::Shapes), or a point sprite. A lone rectangle under a radial gradient that is
//   transparent inside its inner radius (a vignette, off whole pixels) leaves that circle out.
//
// Translucent unions (fill_union: Claimed, or Direct when nothing overlaps)
//   For: translucent convex or star-shaped contours that may overlap (bullets, particles): their
//   non-zero fill is their union, to be blended once.
//   Chosen: when every contour is convex or star-shaped and all wind one way, but a direct fill does not
//   fit.
//   Emits: the contours that overlap no other as in a direct fill (Claimed::alone); the others as fans
//   shrunk by half a pixel and discs half a pixel smaller (Claimed::whole), then their fringes and whole
//   discs (Claimed::partial).
//
// Stencilled fills (fill_stencilled: Stencilled)
//   For: everything else: holes, contours wound both ways, concave or self-crossing contours.
//   Emits: each contour as a triangle fan from its first point, whose signed areas add up to the winding
//   number in the stencil (ellipses as their quads); the fringes of every edge; one bounding quad per
//   contour as the cover, or one for the whole path when that is smaller.
//
// Strokes (stroke: Direct, or Claimed)
//   For: lines, outlines and rings.
//   Chosen: Direct when the paint is opaque (a pixel painted twice shows nothing) or no piece may overlap
//   another; Claimed when translucent pieces may overlap, so that they blend once. Contours of one
//   segment, and circles at least two reaches wide (a ring of mitered trapezoids, each in its own sector),
//   that come near no other overlap nothing (Claimed::alone).
//   Emits: a quad per segment; a gentle join (up to 60 degrees) is mitered within the quads of its two
//   segments, which meet along the miter line; a sharper one gets a miter wedge (a bevel past the miter
//   limit); round caps are the outer halves of discs beyond the ends, each with its fringe; strokes
//   thinner than a pixel are drawn a pixel wide at a coverage of their width. Butt ends are not fringed.
//   A solid stroke at least a pixel wide whose contours are all single segments with round caps draws each
//   as one quad, a capsule (Texels::Capsules). A wide translucent stroke claims its wholly covered pixels
//   first (Claimed::whole), so that the edge of one piece does not show inside another as a faint line.
//
// Point sprites
//   When set_points allows them, a fill's solid discs wholly in view are point sprites, one vertex each
//   (Pieces::sprites), as they are or claiming their pixels.
//
// Ownership: keeps scratch arrays (reused, never shrunk). One thread at a time.
#pragma once

#include <cmath>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/geometry.h"
#include "canvas/path.h"

namespace canvas {

// Largest distance, in window pixels, between a flattened curve and the true curve.
inline constexpr float kTolerance = 0.25f;

// Segments used for a full circle of `radius` window pixels, whose chords stray at most `tolerance` from
// it: a multiple of 4 from 8 to 1024.
int circle_segments(float radius, float tolerance = kTolerance);

class Tessellator {
 public:
  // Lets fills draw a solid disc as a point sprite (Pieces::sprites) when its sprite, at most `max_size`
  // pixels wide, lies wholly within the view (0, 0) to (`width`, `height`): a point whose centre leaves
  // the view may be dropped whole. A `max_size` of 0 (the default) keeps every disc a quad.
  void set_points(float max_size, float width, float height) {
    point_size_ = max_size;
    view_w_ = width;
    view_h_ = height;
  }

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
    bool convex = false;   // fills: set by fill
    bool star = false;     // fills: not convex, but fanned from (fan_x, fan_y) without overlap
    float fan_x = 0, fan_y = 0;
    int turn = 0;                          // fills: the sign of the signed area (0: none)
    float cx = 0, cy = 0, rx = 0, ry = 0;  // ellipses: centre and radii
    float min_x, min_y, max_x, max_y;
  };
  struct Box {
    float min_x, min_y, max_x, max_y;
  };
  // What fill learns of the contours (of at least three points) before it chooses a strategy.
  struct Survey {
    int drawn = 0;           // how many contours
    bool all_convex = true;  // every one convex
    bool all_fanned = true;  // every one convex or star-shaped
    bool one_way = true;     // those that enclose area all wind the same way
    bool any_ellipse = false;
    Box bounds{INFINITY, INFINITY, -INFINITY, -INFINITY};
    float extents_area = 0;  // the sum of the areas of the contours' extents
  };
  // Half the width of a stroke (at least half a pixel) and the coverage it is drawn at.
  struct StrokeWidth {
    float half = 0, coverage = 1;
  };

  void flatten(const Path& path, const Transform& t);
  // Also sets each contour's `turn`, `convex` and `star`.
  Survey survey();
  // The fill strategies (see the top of this file); each appends its call, or nothing when nothing shows.
  bool fill_pixel_rect(const Contour& c, DrawCall& call, bool opaque, FrameGeometry& out);
  void fill_direct(DrawCall& call, bool lone, FrameGeometry& out);
  void fill_union(DrawCall& call, FrameGeometry& out);
  void fill_stencilled(DrawCall& call, const Survey& s, FrameGeometry& out);

  void begin_contour(float x, float y);
  void add_point(float x, float y);
  void end_contour(bool closed);
  void add_ellipse(float cx, float cy, float rx, float ry);
  bool convex(const Contour& c) const;
  bool star_shaped(Contour& c);
  const std::vector<Point>& unit_circle(int segments);

  void clean_contour(const Contour& c);
  void fringe_offsets(const std::vector<Point>& p, int turn);
  void push_fringe(const std::vector<Point>& p, std::vector<Vertex>& v);
  void push_shrunk_fan(const Contour& c, std::vector<Vertex>& v);
  bool push_ramped_fan(const Contour& c, std::vector<Vertex>& v);
  enum class Piece : std::uint8_t { ShrunkFan, Fringe, Whole };
  void push_pieces(std::vector<Vertex>& v, Piece piece, bool overlapping,
                   std::vector<Vertex>* sprites = nullptr);
  bool apart(int drawn);
  int mark_overlapping(std::uint32_t min_count, float reach);
  bool radial_cutout(const Contour& c, const DrawPaint& paint, std::vector<Vertex>& v);
  void push_bands(Box r, const DrawPaint& paint, std::vector<Vertex>& v);
  bool push_radial_ramp(Box r, const DrawPaint& paint, std::vector<Vertex>& v);
  void cut_from_last_call(Box r, FrameGeometry& out);
  // The quad a, b (at `coverage`), c, d (at 0), as two triangles.
  static void push_strip(std::vector<Vertex>& v, Point a, Point b, Point c, Point d, float coverage);

  // The contour's points without repeats into `clean_`; whether it is still closed.
  bool clean_stroke(const Contour& c);
  void stroke_contour(const Contour& c, const StrokeWidth& w, LineCap cap, std::vector<Vertex>& v);
  void capsule_contour(const Contour& c, const StrokeWidth& w, std::vector<Vertex>& v);
  void add_round_cap(Point p, Point d, const StrokeWidth& w, std::vector<Vertex>& v);
  static void push_disc(std::vector<Vertex>& v, float cx, float cy, float rx, float ry, int turn,
                        float coverage, float grow = 0.5f);

  // Appends contour `c` (an ellipse) as a point sprite to `v` when set_points allows it.
  // `grow`: how far the sprite reaches beyond the disc (half a pixel, its fringe; less for its wholly
  // covered pixels). Whether it goes in the view is judged with its fringe, the same for every piece.
  bool push_point(const Contour& c, std::vector<Vertex>& v, float grow = 0.5f) const;

  float point_size_ = 0, view_w_ = 0, view_h_ = 0;
  std::vector<Point> points_;
  std::vector<Contour> contours_;
  bool open_ = false;                        // a contour is being collected
  Point start_{0, 0};                        // where the current (or last closed) contour began
  std::vector<Point> clean_;                 // a contour without repeated points
  std::vector<Point> offsets_;               // fringe offsets of `clean_`
  std::vector<Point> miters_;                // stroke joins: the miter offset at each point of `clean_`, or 0
  std::vector<Box> boxes_;                   // contour extents, for `apart`
  std::vector<std::uint32_t> order_;         // contours by their left end, for `mark_overlapping`
  std::vector<char> overlapping_;            // by contour: may share a pixel with another one
  std::vector<float> angles_;                // for `radial_cutout` and `push_radial_ramp`
  std::vector<float> cuts_;                  // for `push_bands`
  std::vector<Vertex> pieces_;               // for `cut_from_last_call`
  std::vector<Vertex> sprites_;              // the discs of a fill drawn as point sprites, as they are
  std::vector<Vertex> sprites_cover_;        // ... claiming their wholly covered pixels
  std::vector<Vertex> sprites_fringe_;       // ... claiming the rest
  std::vector<std::vector<Point>> circles_;  // unit circles by segment count
};

}  // namespace canvas
