// Canvas: the 2D vector drawing interface of Lumarel.
//
// Everything on screen is drawn through a Canvas: the playfield, the ground, the HUD and the menus. The
// interface is small on purpose (paths, three kinds of paint, fill, stroke, translation, one-line text)
// and has these implementations:
//   - GlCanvas (canvas/gl_canvas.h, target lumarel_canvas_gl): the real one, on OpenGL 3.3 core;
//   - RecordingCanvas (canvas/recording_canvas.h): keeps every operation in a list so that drawing code
//     can be tested without a GPU;
//   - TessellatingCanvas (canvas/tessellating_canvas.h): the GlCanvas without GL, for looking at the
//     triangles of a frame.
// The module's other parts: Path (canvas/path.h), the Tessellator and FrameGeometry (the triangles),
// FontSet (FreeType and HarfBuzz), GlyphAtlas, Image and write_png (canvas/image.h), and the embedded
// HUD font (canvas/font/embedded_font.h, target lumarel_canvas_font, alias lumarel_font).
//
// Coordinates are pixels, x to the right, y downwards; the current transform (translation and scale,
// below) maps them to the window. Colours are straight-alpha floats from 0 to 1.
//
// Typical frame:
//   canvas.begin_frame(width, height);
//   canvas.begin_path();
//   canvas.rect(-w / 2, -h / 2, w, h);
//   canvas.fill(Paint::linear(0, -h / 2, 0, h / 2, top, bottom));
//   Path bullets;                       // several paths may be built at once
//   for (auto& b : list) bullets.circle(b.x, b.y, 10);
//   canvas.fill(bullets, Paint::solid(Color::from_bytes(255, 90, 140, 95)));
//   canvas.fill_text(x, y, "SCORE", Paint::solid(white), TextStyle{font, 16, Align::Left});
//   canvas.end_frame();
//
// Thread-safety: a canvas belongs to the thread that draws (the main thread); nothing here is shared.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/path.h"
#include "util/result.h"

namespace canvas {

// Colours ------------------------------------------------------------------------------------------------

// Straight (not premultiplied) alpha; every channel 0 to 1.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  // From channels on the 0..255 scale of the drawing code: each is clamped to 0..255 and truncated to a
  // whole 8-bit value before it is divided by 255 (so 254.9 becomes 254, -3 becomes 0, 300 becomes 255).
  static Color from_bytes(float r, float g, float b, float a = 255.0f);

  bool operator==(const Color&) const = default;
};

// Paints -------------------------------------------------------------------------------------------------

enum class PaintKind : std::uint8_t {
  Solid,   // inner colour everywhere
  Linear,  // inner colour at `start`, outer colour at `end`, clamped beyond both
  Radial,  // inner colour up to `inner_radius` around `start`, outer colour from `outer_radius` on
};

enum class LineCap : std::uint8_t {
  Butt,   // the stroke ends flat at the end point
  Round,  // a half disc of the line width's diameter is added at both ends
};

// Joins are always miters; a miter longer than `kMiterLimit` half-widths is cut to a bevel.
inline constexpr float kMiterLimit = 10.0f;

// One plain struct for every paint (solid, linear, radial) and the stroke settings, passed by value.
// Gradient geometry is in the same coordinates as the path and follows the current transform.
// Anti-aliasing is always on.
struct Paint {
  PaintKind kind = PaintKind::Solid;
  Color inner;        // the solid colour; the gradient's start or inner colour
  Color outer;        // the gradient's end or outer colour
  float start_x = 0;  // linear: start point; radial: centre
  float start_y = 0;
  float end_x = 0;  // linear: end point
  float end_y = 0;
  float inner_radius = 0;  // radial, pixels, >= 0
  float outer_radius = 0;  // radial, pixels, >= inner_radius
  float line_width = 1;    // strokes only, pixels
  LineCap cap = LineCap::Butt;

  static Paint solid(Color c);
  static Paint linear(float x0, float y0, float x1, float y1, Color start, Color end);
  static Paint radial(float cx, float cy, float inner_radius, float outer_radius, Color inner, Color outer);

  // Stroke settings, chainable: Paint::solid(c).with_width(2).with_cap(LineCap::Round).
  Paint with_width(float width) const;
  Paint with_cap(LineCap c) const;

  bool operator==(const Paint&) const = default;
};

// Text ---------------------------------------------------------------------------------------------------

// A font registered with one canvas; only valid with the canvas that returned it.
struct FontId {
  std::uint32_t index = 0;
  bool operator==(const FontId&) const = default;
};

enum class Align : std::uint8_t {
  Left,    // the text starts at x
  Center,  // the text is centred about x
  Right,   // the text ends at x
};

// Text is one line; y is the top of the text (the font's ascender line), never the baseline.
struct TextStyle {
  FontId font;
  float size = 16;  // font size in pixels (the em size, before the transform's scale)
  Align align = Align::Left;
};

// Why a font could not be registered.
struct FontError {
  enum class Kind : std::uint8_t {
    Empty,       // no bytes were given
    Unreadable,  // the font library rejected the bytes
    Unscalable,  // a bitmap-only font: it cannot be drawn at any size
  };
  Kind kind = Kind::Unreadable;
  std::string detail;  // the font library's own words, when there are any

  // E.g. "font data is empty", "font data could not be read: unknown file format".
  std::string message() const;
};

// Transform ----------------------------------------------------------------------------------------------

// Maps path coordinates to window pixels: window = point * scale + offset.
struct Transform {
  float scale_x = 1, scale_y = 1;
  float offset_x = 0, offset_y = 0;

  float apply_x(float x) const { return x * scale_x + offset_x; }
  float apply_y(float y) const { return y * scale_y + offset_y; }
  bool operator==(const Transform&) const = default;
};

// Canvas -------------------------------------------------------------------------------------------------

class Canvas {
 public:
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Frame
  // begin_frame sizes the canvas to the window (each dimension at least 1 pixel) and starts collecting;
  // end_frame draws what was collected (GlCanvas: into its render target, then to the window).
  // The transform is kept from frame to frame: the shell sets it when the window is resized.
  // Nothing clears the canvas: a frame starts by filling the whole view.
  void begin_frame(int width, int height);
  void end_frame();
  int width() const { return width_; }
  int height() const { return height_; }

  // Transform
  // Translation and scale only (no rotation). save/restore push and pop the transform; a restore
  // without a save is a mistake and asserts.
  void reset_transform();
  void translate(float dx, float dy);
  void scale(float sx, float sy);
  void save();
  void restore();
  const Transform& transform() const { return transform_; }

  // Scaled layer
  // What is drawn between begin_layer and end_layer goes into a layer of `scale` times the canvas size
  // (clamped to 0.25 at least), which end_layer scales up with filtering over the whole view: fewer pixels
  // to fill for a software renderer, at the cost of sharpness. The layer covers the view and hides what the
  // frame drew before it. Coordinates stay window pixels: the transform maps them into the layer (a
  // translation inside the layer is in window pixels too). A scale of 1 or more draws as without a layer.
  // One layer per frame, not nested; a frame that ends inside its layer ends the layer first. GlCanvas draws
  // layers; the other canvases draw their content at the layer's scale, in the layer's pixels.
  void begin_layer(float scale);
  void end_layer();
  // The scale of the layer being drawn, 1 outside one.
  float layer_scale() const { return layer_scale_; }

  // Paths
  // The canvas keeps one current path: begin_path empties it, the calls below add to it, fill and
  // stroke draw it (it stays until the next begin_path, so one path may be filled and then stroked).
  // Independent paths can be built as Path values and drawn with the overloads taking a Path.
  void begin_path();
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);  // quadratic curve through control point (cx, cy)
  void close_path();
  void rect(float x, float y, float w, float h);         // move, three lines, close
  void ellipse(float cx, float cy, float rx, float ry);  // a closed sub-path of its own
  void circle(float cx, float cy, float r);
  const Path& current_path() const { return path_; }

  // Drawing
  // fill: non-zero winding rule; every pixel of the path is blended once, however often sub-paths
  // overlap. stroke: the paint's line width and cap, miter joins (limit 10); a translucent stroke is
  // also blended once where it crosses itself.
  void fill(const Paint& paint) { fill(path_, paint); }
  void stroke(const Paint& paint) { stroke(path_, paint); }
  void fill(const Path& path, const Paint& paint);
  void stroke(const Path& path, const Paint& paint);

  // Fonts and text
  // register_font copies the bytes (a TrueType or OpenType font); the id is valid for this canvas.
  // fill_text draws one line at (x, y) = top of the text, aligned about x, in the paint's colour (a
  // gradient paint uses its inner colour). Kerning is applied. An unknown font id draws nothing.
  // measure_text gives the advance width in pixels before the transform (0 for an unknown font).
  util::Result<FontId, FontError> register_font(std::span<const std::uint8_t> bytes);
  void fill_text(float x, float y, std::string_view text, const Paint& paint, const TextStyle& style);
  float measure_text(std::string_view text, const TextStyle& style);

 protected:
  Canvas() = default;

  // What an implementation provides. Transform, size and the current path are kept here; the hooks are
  // told of every change so that a recording can list them.
  virtual void on_begin_frame() {}
  virtual void on_end_frame() = 0;
  virtual void on_transform_changed() {}
  virtual void on_begin_layer(float /*scale*/) {}
  virtual void on_end_layer() {}
  virtual void on_fill(const Path& path, const Paint& paint) = 0;
  virtual void on_stroke(const Path& path, const Paint& paint) = 0;
  virtual util::Result<FontId, FontError> on_register_font(std::span<const std::uint8_t> bytes) = 0;
  virtual void on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                            const TextStyle& style) = 0;
  virtual float on_measure_text(std::string_view text, const TextStyle& style) = 0;

 private:
  int width_ = 1;
  int height_ = 1;
  Transform transform_;
  std::vector<Transform> saved_;
  float layer_scale_ = 1;
  Transform before_layer_;  // the transform at begin_layer
  Path path_;
};

}  // namespace canvas
