// TessellatingCanvas: a Canvas that turns every operation into FrameGeometry, without a GPU.
//
// It is everything of the GlCanvas but the GL calls: paths go through the Tessellator, text is shaped by
// the FontSet and its glyphs packed into the GlyphAtlas. begin_frame empties the geometry (keeping its
// capacity); end_frame hands the finished frame to `submit`, which the GlCanvas overrides to upload and
// draw it. Used directly, it lets tests and benchmarks look at the triangles of a frame. Drawing after
// end_frame without a begin_frame starts a new frame of the same size, so nothing piles up.
//
// An opaque fill of an axis-aligned rectangle over the whole view drops what the frame drew before it:
// it could not show.
//
// A scaled layer (Canvas::begin_layer) is tessellated in the layer's pixels and marked in the geometry
// (FrameGeometry::layer); drawing it at its size and scaling it up is the GlCanvas's part. A solid fill over
// the whole view that comes right after the layer (a veil over the playfield) joins the layer: it looks the
// same there and costs fewer pixels.
//
// Text placement: the line is shaped at the font size times the transform's scale, its left end and its
// baseline are rounded to whole pixels, and so is each glyph, so that text stays crisp.
//
// One thread at a time.
#pragma once

#include "canvas/canvas.h"
#include "canvas/font_set.h"
#include "canvas/geometry.h"
#include "canvas/glyph_atlas.h"
#include "canvas/tessellator.h"

namespace canvas {

class TessellatingCanvas : public Canvas {
 public:
  TessellatingCanvas() = default;

  // The geometry of the frame being drawn, or of the last frame after end_frame.
  const FrameGeometry& geometry() const { return geometry_; }
  const GlyphAtlas& atlas() const { return atlas_; }
  GlyphAtlas& atlas() { return atlas_; }

 protected:
  // Called by end_frame with the finished frame. Does nothing here.
  virtual void submit(const FrameGeometry& geometry, GlyphAtlas& atlas);
  // Lets fills draw solid discs up to `max_size` pixels across (fringe included) as point sprites
  // (Pieces::sprites); 0, the default, draws none.
  void use_point_sprites(float max_size) { point_size_ = max_size; }

 private:
  void on_begin_frame() override;
  void on_end_frame() override;
  void on_begin_layer(float scale) override;
  void on_end_layer() override;
  void on_fill(const Path& path, const Paint& paint) override;
  void on_stroke(const Path& path, const Paint& paint) override;
  util::Result<FontId, FontError> on_register_font(std::span<const std::uint8_t> bytes) override;
  void on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                    const TextStyle& style) override;
  float on_measure_text(std::string_view text, const TextStyle& style) override;

  // Starts a new frame when drawing follows end_frame without a begin_frame.
  void reopen();

  FrameGeometry geometry_;
  std::optional<ScaledLayer> open_layer_;  // the layer being drawn
  bool finished_ = false;
  float point_size_ = 0;
  Tessellator tessellator_;
  FontSet fonts_;
  GlyphAtlas atlas_;
};

}  // namespace canvas
