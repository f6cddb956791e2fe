/*
 * Draws the canvas's paths, paints and text through one cairo context into an in-memory ARGB32
 * image. Fills and strokes take the same route: the path is rebuilt in device coordinates, the
 * paint becomes cairo's source, then cairo draws. The canvas transform is applied here point by
 * point while cairo's own matrix stays at identity outside ellipses, so line widths, gradient
 * radii and font sizes must be scaled by hand. Text depends on an earlier font registration: until
 * one succeeds, drawing text does nothing and measuring gives 0.
 */
#include "cairo_canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

namespace bench {

using canvas::Paint;
using canvas::PaintKind;

CairoCanvas::CairoCanvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}

CairoCanvas::~CairoCanvas() {
  // Released from user to used: the context before its surface, the cairo font face before the
  // FreeType face under it, and the library last. The three font handles stay null until
  // registration sets them.
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  if (font_) cairo_font_face_destroy(font_);
  if (ft_face_) FT_Done_Face(static_cast<FT_Face>(ft_face_));
  if (ft_library_) FT_Done_FreeType(static_cast<FT_Library>(ft_library_));
}

void CairoCanvas::on_end_frame() {
  cairo_surface_flush(surface_);
}

void CairoCanvas::set_path(const canvas::Path& path) {
  const canvas::Transform& t = transform();
  cairo_new_path(cr_);
  auto coords = path.coords();
  // Index of the next unread coordinate; each verb consumes coord_count(verb) floats, so verbs and
  // coordinates must stay in step.
  std::size_t k = 0;
  // Current point in device space, kept because a quadratic needs its start point to become a
  // cubic.
  double last_x = 0, last_y = 0;
  for (canvas::Verb verb : path.verbs()) {
    const float* c = coords.data() + k;
    k += canvas::coord_count(verb);
    switch (verb) {
      case canvas::Verb::MoveTo:
        last_x = t.apply_x(c[0]);
        last_y = t.apply_y(c[1]);
        cairo_move_to(cr_, last_x, last_y);
        break;
      case canvas::Verb::LineTo:
        last_x = t.apply_x(c[0]);
        last_y = t.apply_y(c[1]);
        cairo_line_to(cr_, last_x, last_y);
        break;
      case canvas::Verb::QuadTo: {
        // A quadratic as the cubic with control points two thirds of the way to its control point.
        const double cx = t.apply_x(c[0]), cy = t.apply_y(c[1]), x = t.apply_x(c[2]), y = t.apply_y(c[3]);
        // On one axis, start 0, control 3 and end 9 give cubic controls 2 and 5.
        cairo_curve_to(cr_, last_x + 2.0 / 3 * (cx - last_x), last_y + 2.0 / 3 * (cy - last_y),
                       x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
        last_x = x;
        last_y = y;
        break;
      }
      case canvas::Verb::Close:
        cairo_close_path(cr_);
        break;
      case canvas::Verb::Ellipse: {
        const double cx = t.apply_x(c[0]), cy = t.apply_y(c[1]);
        const double rx = c[2] * t.scale_x, ry = c[3] * t.scale_y;
        // Without a new sub-path, cairo_arc would join the current point to the start of the arc
        // with a line.
        cairo_new_sub_path(cr_);
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        // A zero scale would make the matrix singular and put the context into an error state, so
        // a flat or negative radius becomes a sliver.
        cairo_scale(cr_, rx > 0 ? rx : 1e-6, ry > 0 ? ry : 1e-6);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        // Restoring before any stroke keeps the pen from being stretched with the ellipse; the
        // path itself keeps its shape.
        cairo_restore(cr_);
        cairo_close_path(cr_);
        break;
      }
    }
  }
}

void CairoCanvas::set_source(const Paint& p) {
  const canvas::Transform& t = transform();
  if (p.kind == PaintKind::Solid) {
    cairo_set_source_rgba(cr_, p.inner.r, p.inner.g, p.inner.b, p.inner.a);
    return;
  }
  cairo_pattern_t* pattern;
  // Radii have one value for two axes, so they take the geometric mean: scales 2 and 8 give 4.
  // fabs keeps the root real when one axis is mirrored.
  const double s = std::sqrt(std::fabs(t.scale_x * t.scale_y));
  if (p.kind == PaintKind::Linear)
    pattern = cairo_pattern_create_linear(t.apply_x(p.start_x), t.apply_y(p.start_y), t.apply_x(p.end_x),
                                          t.apply_y(p.end_y));
  else
    pattern = cairo_pattern_create_radial(t.apply_x(p.start_x), t.apply_y(p.start_y), p.inner_radius * s,
                                          t.apply_x(p.start_x), t.apply_y(p.start_y), p.outer_radius * s);
  cairo_pattern_add_color_stop_rgba(pattern, 0, p.inner.r, p.inner.g, p.inner.b, p.inner.a);
  cairo_pattern_add_color_stop_rgba(pattern, 1, p.outer.r, p.outer.g, p.outer.b, p.outer.a);
  cairo_set_source(cr_, pattern);
  // cairo_set_source holds its own reference, so this drops only the local one.
  cairo_pattern_destroy(pattern);
}

void CairoCanvas::on_fill(const canvas::Path& path, const Paint& paint) {
  set_path(path);
  set_source(paint);
  // Overlapping shapes wound the same way stay filled under this rule, where even-odd would cut
  // holes.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

void CairoCanvas::on_stroke(const canvas::Path& path, const Paint& paint) {
  set_path(path);
  set_source(paint);
  const canvas::Transform& t = transform();
  cairo_set_line_width(cr_, paint.line_width * std::sqrt(std::fabs(t.scale_x * t.scale_y)));
  cairo_set_line_cap(cr_, paint.cap == canvas::LineCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr_, canvas::kMiterLimit);
  cairo_stroke(cr_);
}

// Keeps a single font, always id 0. FreeType reads the face from the caller's memory without
// copying it, so the bytes must outlive this canvas.
util::Result<canvas::FontId, canvas::FontError> CairoCanvas::on_register_font(
    std::span<const std::uint8_t> bytes) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) return util::fail(canvas::FontError{});
  // Stored before the next step can fail, so the destructor still frees it.
  ft_library_ = library;
  FT_Face face;
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face))
    return util::fail(canvas::FontError{});
  ft_face_ = face;
  font_ = cairo_ft_font_face_create_for_ft_face(face, 0);
  return canvas::FontId{0};
}

void CairoCanvas::on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                               const canvas::TextStyle& style) {
  if (!font_) return;
  const canvas::Transform& t = transform();
  // A string_view need not end in a null, which cairo's text calls require.
  const std::string line(text);
  cairo_set_font_face(cr_, font_);
  cairo_set_font_size(cr_, style.size * std::sqrt(std::fabs(t.scale_x * t.scale_y)));
  cairo_font_extents_t font_extents;
  cairo_font_extents(cr_, &font_extents);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, line.c_str(), &extents);
  double left = t.apply_x(x);
  if (style.align == canvas::Align::Center) left -= extents.x_advance / 2;
  if (style.align == canvas::Align::Right) left -= extents.x_advance;
  cairo_set_source_rgba(cr_, paint.inner.r, paint.inner.g, paint.inner.b, paint.inner.a);
  // The caller's y is the top of the line while cairo places text by its baseline, hence the added
  // ascent.
  cairo_move_to(cr_, left, t.apply_y(y) + font_extents.ascent);
  cairo_show_text(cr_, line.c_str());
}

float CairoCanvas::on_measure_text(std::string_view text, const canvas::TextStyle& style) {
  if (!font_) return 0;
  const std::string line(text);
  cairo_set_font_face(cr_, font_);
  // The unscaled size gives a width in canvas units; on_fill_text measures at the scaled size
  // because it aligns in device pixels.
  cairo_set_font_size(cr_, style.size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr_, line.c_str(), &extents);
  return static_cast<float>(extents.x_advance);
}

}  // namespace bench
