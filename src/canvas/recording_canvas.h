// RecordingCanvas: a Canvas that draws nothing and keeps every operation, for tests of drawing code.
//
// Each fill, stroke and text call is stored with a copy of its path or text, its paint and the transform
// in force at the time; frame and transform changes are stored too, in call order. Fonts are really
// opened (FreeType), so register_font fails on bad bytes exactly as the GlCanvas does and measure_text
// gives real widths.
//
//   canvas::RecordingCanvas rec;
//   hud::render(rec, ...);
//   EXPECT_EQ(rec.fills().size(), 2u);
//   EXPECT_EQ(rec.texts()[0]->text, "BEST 1234");
//
// Recorded operations stay until clear(); begin_frame does not drop them.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "canvas/canvas.h"
#include "canvas/font_set.h"

namespace canvas {

struct BeginFrameOp {
  int width = 1, height = 1;
};
struct EndFrameOp {};
// The transform after a translate, scale, reset_transform or restore.
struct TransformOp {
  Transform transform;
};
struct FillOp {
  Path path;
  Paint paint;
  Transform transform;
};
struct StrokeOp {
  Path path;
  Paint paint;
  Transform transform;
};
struct TextOp {
  float x = 0, y = 0;  // as passed, before the transform
  std::string text;
  Paint paint;
  TextStyle style;
  Transform transform;
};

using RecordedOp = std::variant<BeginFrameOp, EndFrameOp, TransformOp, FillOp, StrokeOp, TextOp>;

class RecordingCanvas final : public Canvas {
 public:
  RecordingCanvas() = default;

  const std::vector<RecordedOp>& ops() const { return ops_; }
  // Views of one kind of operation, in call order; valid until the next call that records or clears.
  std::vector<const FillOp*> fills() const;
  std::vector<const StrokeOp*> strokes() const;
  std::vector<const TextOp*> texts() const;
  // Fills and strokes together, in call order, as a count of draw operations.
  std::size_t draw_count() const;

  void clear() { ops_.clear(); }

 private:
  void on_begin_frame() override;
  void on_end_frame() override;
  void on_transform_changed() override;
  void on_fill(const Path& path, const Paint& paint) override;
  void on_stroke(const Path& path, const Paint& paint) override;
  util::Result<FontId, FontError> on_register_font(std::span<const std::uint8_t> bytes) override;
  void on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                    const TextStyle& style) override;
  float on_measure_text(std::string_view text, const TextStyle& style) override;

  std::vector<RecordedOp> ops_;
  FontSet fonts_;
};

}  // namespace canvas
