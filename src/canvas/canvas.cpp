/*
 * Holds the drawing state that does not depend on a backend: frame size, transform, the saved
 * transforms, the current path and an optional reduced-scale layer. Public calls update that state
 * first and then pass control to the matching `on_...` hook, which does the actual work. A
 * layer_scale_ below 1 is the sole mark of an open layer, so the frame and layer calls all test or
 * reset it.
 */
#include "canvas/canvas.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace canvas {

namespace {
float byte_channel(float v) {
  // NaN counts as 0 so that a broken computation draws nothing rather than garbage.
  if (!(v > 0.0f)) return 0.0f;
  // Fractions are dropped, not rounded, so 127.9 gives 127 / 255; anything above 255 counts as
  // 255.
  return std::floor(std::min(v, 255.0f)) / 255.0f;
}
}  // namespace

Color Color::from_bytes(float r, float g, float b, float a) {
  return Color{byte_channel(r), byte_channel(g), byte_channel(b), byte_channel(a)};
}

Paint Paint::solid(Color c) {
  Paint p;
  p.kind = PaintKind::Solid;
  p.inner = c;
  p.outer = c;
  return p;
}

Paint Paint::linear(float x0, float y0, float x1, float y1, Color start, Color end) {
  Paint p;
  p.kind = PaintKind::Linear;
  p.inner = start;
  p.outer = end;
  p.start_x = x0;
  p.start_y = y0;
  p.end_x = x1;
  p.end_y = y1;
  return p;
}

Paint Paint::radial(float cx, float cy, float inner_radius, float outer_radius, Color inner, Color outer) {
  Paint p;
  p.kind = PaintKind::Radial;
  p.inner = inner;
  p.outer = outer;
  p.start_x = cx;
  p.start_y = cy;
  p.inner_radius = inner_radius;
  p.outer_radius = outer_radius;
  return p;
}

Paint Paint::with_width(float width) const {
  Paint p = *this;
  p.line_width = width;
  return p;
}

Paint Paint::with_cap(LineCap c) const {
  Paint p = *this;
  p.cap = c;
  return p;
}

std::string FontError::message() const {
  switch (kind) {
    case Kind::Empty:
      return "font data is empty";
    case Kind::Unreadable:
      return detail.empty() ? "font data could not be read" : "font data could not be read: " + detail;
    case Kind::Unscalable:
      return "font has no scalable outlines";
  }
  return "font data could not be read";
}

void Canvas::begin_frame(int width, int height) {
  if (layer_scale_ < 1) {  // the last frame ended inside its layer
    transform_ = before_layer_;
    layer_scale_ = 1;
  }
  // Keeps both sides at least 1, so a zero or negative window size never reaches the hook.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  on_begin_frame();
}

void Canvas::end_frame() {
  // Closes a layer left open, so its hook runs before the frame's; without one this does nothing.
  end_layer();
  on_end_frame();
}

void Canvas::begin_layer(float scale) {
  // Layers do not nest: a second begin is ignored, and the next end_layer closes the first. The
  // negated comparison also turns away NaN, along with scales of 1 or more that need no layer.
  if (layer_scale_ < 1 || !(scale < 1)) return;
  // A request of 0.1, zero or less becomes 0.25.
  scale = std::max(scale, 0.25f);
  before_layer_ = transform_;
  layer_scale_ = scale;
  // Offsets shrink with the scales so that the whole picture shrinks about the origin. With scale
  // 2 and offset 100, x = 10 lies at 120; a layer of 0.5 makes that 1 and 50, so it lies at 60.
  transform_.scale_x *= scale;
  transform_.scale_y *= scale;
  transform_.offset_x *= scale;
  transform_.offset_y *= scale;
  on_transform_changed();
  on_begin_layer(scale);
}

void Canvas::end_layer() {
  if (!(layer_scale_ < 1)) return;
  // Translations inside the layer are undone with it (the playfield undoes its shake anyway).
  transform_ = before_layer_;
  layer_scale_ = 1;
  on_transform_changed();
  on_end_layer();
}

void Canvas::reset_transform() {
  transform_ = Transform{};
  on_transform_changed();
}

void Canvas::translate(float dx, float dy) {
  // The distance is in the caller's current units: at scale 2, moving by 10 adds 20 to the offset.
  transform_.offset_x += dx * transform_.scale_x;
  transform_.offset_y += dy * transform_.scale_y;
  on_transform_changed();
}

void Canvas::scale(float sx, float sy) {
  // Offsets stay as they are, so scaling happens about the current origin, and translate and scale
  // do not commute.
  transform_.scale_x *= sx;
  transform_.scale_y *= sy;
  on_transform_changed();
}

void Canvas::save() {
  // Only the transform is saved, not the path or the layer. Inside a layer it includes the layer's
  // scale, so a save and its restore belong on the same side of begin_layer and end_layer.
  saved_.push_back(transform_);
}

void Canvas::restore() {
  assert(!saved_.empty() && "Canvas::restore() without a matching save(): pair every restore with a save");
  // With asserts compiled out, an unmatched restore leaves the transform unchanged.
  if (saved_.empty()) return;
  transform_ = saved_.back();
  saved_.pop_back();
  on_transform_changed();
}

void Canvas::begin_path() {
  path_.clear();
}
void Canvas::move_to(float x, float y) {
  // Points enter the path as given; transform_ is not applied here.
  path_.move_to(x, y);
}
void Canvas::line_to(float x, float y) {
  path_.line_to(x, y);
}
void Canvas::quad_to(float cx, float cy, float x, float y) {
  path_.quad_to(cx, cy, x, y);
}
void Canvas::close_path() {
  path_.close();
}
void Canvas::rect(float x, float y, float w, float h) {
  path_.rect(x, y, w, h);
}
void Canvas::ellipse(float cx, float cy, float rx, float ry) {
  path_.ellipse(cx, cy, rx, ry);
}
void Canvas::circle(float cx, float cy, float r) {
  path_.circle(cx, cy, r);
}

// Draws the path it is handed, which need not be the one built by the calls above, and leaves that
// one uncleared.
void Canvas::fill(const Path& path, const Paint& paint) {
  on_fill(path, paint);
}
void Canvas::stroke(const Path& path, const Paint& paint) {
  on_stroke(path, paint);
}

util::Result<FontId, FontError> Canvas::register_font(std::span<const std::uint8_t> bytes) {
  return on_register_font(bytes);
}

void Canvas::fill_text(float x, float y, std::string_view text, const Paint& paint, const TextStyle& style) {
  on_fill_text(x, y, text, paint, style);
}

float Canvas::measure_text(std::string_view text, const TextStyle& style) {
  return on_measure_text(text, style);
}

}  // namespace canvas
