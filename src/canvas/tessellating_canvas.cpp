/*
 * Turns fills, strokes and text into vertices and draw calls gathered in one frame geometry, which
 * goes to `submit` when the frame ends. Paths pass through the tessellator, while text is shaped
 * by the font set, packed into the atlas and written here as quads. A scaled layer is kept as a
 * range of draw call indices, so code that empties or extends the call list has to keep that range
 * and `sealed_calls` in step. Drawing after the end of a frame first starts a new one through
 * `reopen`.
 */
#include "canvas/tessellating_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace canvas {

void TessellatingCanvas::submit(const FrameGeometry&, GlyphAtlas&) {}

void TessellatingCanvas::on_begin_frame() {
  geometry_.clear();
  open_layer_.reset();
  // The sprite limit is handed over here and at layer boundaries, so a change through
  // `use_point_sprites` takes effect at the next of these.
  tessellator_.set_points(point_size_, static_cast<float>(width()), static_cast<float>(height()));
  atlas_.begin_frame();
  finished_ = false;
}

void TessellatingCanvas::on_end_frame() {
  submit(geometry_, atlas_);
  fonts_.end_frame();
  finished_ = true;
}

void TessellatingCanvas::on_begin_layer(float scale) {
  // Must run before the call count is read below: it may empty the geometry and reset
  // `open_layer_`.
  reopen();
  ScaledLayer layer;
  layer.scale = scale;
  // Rounded up so that a partly covered last column or row still gets pixels, and at least 1: a
  // width of 1366 at scale 0.7 gives 956.2, so 957.
  layer.width = std::max(1, static_cast<int>(std::ceil(static_cast<float>(width()) * scale)));
  layer.height = std::max(1, static_cast<int>(std::ceil(static_cast<float>(height()) * scale)));
  layer.first_call = static_cast<std::uint32_t>(geometry_.calls.size());
  // Text merges only into calls past this index, so text in the layer cannot grow a call made
  // before it.
  geometry_.sealed_calls = layer.first_call;
  tessellator_.set_points(point_size_, static_cast<float>(layer.width), static_cast<float>(layer.height));
  open_layer_ = layer;
}

void TessellatingCanvas::on_end_layer() {
  if (!open_layer_) return;
  open_layer_->end_call = static_cast<std::uint32_t>(geometry_.calls.size());
  geometry_.sealed_calls = open_layer_->end_call;
  // A layer without calls is not recorded, and the frame then carries on as if it had not been
  // opened.
  if (open_layer_->end_call > open_layer_->first_call) geometry_.layer = open_layer_;
  open_layer_.reset();
  tessellator_.set_points(point_size_, static_cast<float>(width()), static_cast<float>(height()));
}

void TessellatingCanvas::reopen() {
  if (finished_) on_begin_frame();
}

namespace {

// An axis-aligned rectangle over the whole view.
bool covers_area(const Path& path, const Transform& t, int width, int height) {
  const auto verbs = path.verbs();
  // Exactly the shape `Path::rect` builds. Together with the LineTo check in the loop this
  // guarantees the eight coordinates read below.
  if (verbs.size() != 5 || verbs[0] != Verb::MoveTo || verbs[4] != Verb::Close) return false;
  const auto c = path.coords();
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && verbs[static_cast<std::size_t>(i)] != Verb::LineTo) return false;
    x[i] = t.apply_x(c[2 * static_cast<std::size_t>(i)]);
    y[i] = t.apply_y(c[2 * static_cast<std::size_t>(i) + 1]);
  }
  // Axis-aligned: the corners alternate between changing x and changing y.
  const bool along_x = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
  const bool along_y = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
  if (!along_x && !along_y) return false;
  // Corners 0 and 2 are opposite in both windings; min and max also allow for a negative scale,
  // which swaps them.
  return std::min(x[0], x[2]) <= 0 && std::max(x[0], x[2]) >= static_cast<float>(width) &&
         std::min(y[0], y[2]) <= 0 && std::max(y[0], y[2]) >= static_cast<float>(height);
}

// An opaque rectangle over the whole view: nothing drawn before it can show.
bool covers_view(const Path& path, const Paint& paint, const Transform& t, int width, int height) {
  // A gradient hides what is beneath only if both its colours are opaque.
  if (!(paint.inner.a >= 1.0f && (paint.kind == PaintKind::Solid || paint.outer.a >= 1.0f))) return false;
  return covers_area(path, t, width, height);
}

}  // namespace

void TessellatingCanvas::on_fill(const Path& path, const Paint& paint) {
  reopen();
  // Everything drawn so far is hidden: drop it rather than paint it (a backdrop under a full playfield).
  const int view_w = open_layer_ ? open_layer_->width : width();
  const int view_h = open_layer_ ? open_layer_->height : height();
  if (covers_view(path, paint, transform(), view_w, view_h)) {
    geometry_.clear();
    // The clear removed the calls before the layer too, so its range restarts at index 0.
    if (open_layer_) open_layer_->first_call = 0;
  }
  // A flat colour over the whole view just after a scaled layer (a veil) looks the same drawn into the
  // layer, since blending with one colour and scaling up are both linear, and there it fills fewer pixels.
  auto& layer = geometry_.layer;
  if (!open_layer_ && layer && layer->end_call == geometry_.calls.size() && paint.kind == PaintKind::Solid &&
      covers_area(path, transform(), width(), height())) {
    // The veil was given in canvas pixels and the layer has its own: at scale 0.5, an offset of 10
    // becomes 5 and a width of 1920 becomes 960.
    Transform t = transform();
    t.scale_x *= layer->scale;
    t.scale_y *= layer->scale;
    t.offset_x *= layer->scale;
    t.offset_y *= layer->scale;
    tessellator_.fill(path, paint, t, geometry_);
    // Moving the end past the veil lets a second veil join as well, and sealing there keeps later
    // text out of the layer's calls.
    layer->end_call = static_cast<std::uint32_t>(geometry_.calls.size());
    geometry_.sealed_calls = layer->end_call;
    return;
  }
  tessellator_.fill(path, paint, transform(), geometry_);
}

void TessellatingCanvas::on_stroke(const Path& path, const Paint& paint) {
  reopen();
  tessellator_.stroke(path, paint, transform(), geometry_);
}

util::Result<FontId, FontError> TessellatingCanvas::on_register_font(std::span<const std::uint8_t> bytes) {
  return fonts_.add(bytes);
}

float TessellatingCanvas::on_measure_text(std::string_view text, const TextStyle& style) {
  const ShapedLine* line = fonts_.shape(style.font, style.size, text);
  return line ? line->width : 0.0f;
}

void TessellatingCanvas::on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                                      const TextStyle& style) {
  // Checked before `reopen`, so a text call that cannot draw leaves the finished frame's geometry
  // in place.
  if (text.empty() || !fonts_.contains(style.font)) return;
  reopen();
  const Transform& t = transform();
  // The geometric mean of both scales, as glyphs are not stretched: 4 by 1 gives 2. The absolute
  // value keeps a mirrored transform from yielding NaN.
  const float scale = std::sqrt(std::fabs(t.scale_x * t.scale_y));
  const float size = quantize_size(style.size * scale);
  if (!std::isfinite(size) || size > 4096.0f) return;
  const ShapedLine* line = fonts_.shape(style.font, size, text);
  if (!line || line->glyphs.empty()) return;

  float left = t.apply_x(x);
  // The width is already in transformed pixels, so it is subtracted after the transform: x at 100
  // and a width of 41 give 79.5, rounded to 80.
  if (style.align == Align::Center) left -= 0.5f * line->width;
  if (style.align == Align::Right) left -= line->width;
  const float origin_x = std::round(left);
  const float baseline = std::round(t.apply_y(y) + line->ascender);
  if (!std::isfinite(origin_x) || !std::isfinite(baseline)) return;

  auto& v = geometry_.vertices;
  const auto first = static_cast<std::uint32_t>(v.size());
  const float texel = 1.0f / static_cast<float>(atlas_.size());
  for (const ShapedGlyph& g : line->glyphs) {
    const AtlasGlyph* a = atlas_.find_or_add(fonts_, style.font, size, g.glyph);
    // Skipping a glyph does not shift the others, since each carries its own position in the line.
    if (!a || a->width == 0) continue;
    const float x0 = origin_x + std::round(g.x) + static_cast<float>(a->left);
    const float y0 = baseline + std::round(g.y) - static_cast<float>(a->top);
    const float x1 = x0 + static_cast<float>(a->width), y1 = y0 + static_cast<float>(a->height);
    const float u0 = static_cast<float>(a->x) * texel, v0 = static_cast<float>(a->y) * texel;
    const float u1 = static_cast<float>(a->x + a->width) * texel,
                v1 = static_cast<float>(a->y + a->height) * texel;
    v.push_back(Vertex{x0, y0, u0, v0});
    v.push_back(Vertex{x1, y0, u1, v0});
    v.push_back(Vertex{x1, y1, u1, v1});
    v.push_back(Vertex{x0, y0, u0, v0});
    v.push_back(Vertex{x1, y1, u1, v1});
    v.push_back(Vertex{x0, y1, u0, v1});
  }
  const auto count = static_cast<std::uint32_t>(v.size()) - first;
  // A line of blanks adds no vertices and needs no call.
  if (count == 0) return;

  // Text takes the paint's inner colour, flat.
  DrawPaint dp = to_draw_paint(Paint::solid(paint.inner), t);
  auto& calls = geometry_.calls;
  if (!calls.empty()) {
    DrawCall& prev = calls.back();
    // Consecutive lines of one colour share one draw call.
    auto* glyphs = std::get_if<Direct>(&prev.strategy);
    // A call draws one contiguous vertex range, so merging needs the previous range to end where
    // this one starts: first 0 and count 12 accept new vertices from 12 on.
    if (calls.size() > geometry_.sealed_calls && prev.kind == DrawKind::Text && glyphs &&
        glyphs->pieces.triangles.first + glyphs->pieces.triangles.count == first &&
        std::memcmp(prev.paint.inner, dp.inner, sizeof dp.inner) == 0) {
      glyphs->pieces.triangles.count += count;
      return;
    }
  }
  DrawCall call;
  call.kind = DrawKind::Text;
  call.paint = dp;
  call.texels = Texels::Glyphs;
  call.strategy = Direct{Pieces{VertexRange{first, count}, {}}};
  calls.push_back(call);
}

}  // namespace canvas
