/*
 * Appends every frame, transform and drawing call to one list of variants, and answers queries by
 * filtering that list. Text is measured through a real FontSet.
 */
#include "canvas/recording_canvas.h"

namespace canvas {

namespace {
// get_if gives null for any other kind, so only matching operations are kept. The pointers refer
// into ops itself, nothing is copied.
template <class Op>
std::vector<const Op*> collect(const std::vector<RecordedOp>& ops) {
  std::vector<const Op*> out;
  for (const auto& op : ops)
    if (const Op* p = std::get_if<Op>(&op)) out.push_back(p);
  return out;
}
}  // namespace

std::vector<const FillOp*> RecordingCanvas::fills() const {
  return collect<FillOp>(ops_);
}
std::vector<const StrokeOp*> RecordingCanvas::strokes() const {
  return collect<StrokeOp>(ops_);
}
std::vector<const TextOp*> RecordingCanvas::texts() const {
  return collect<TextOp>(ops_);
}

std::size_t RecordingCanvas::draw_count() const {
  std::size_t n = 0;
  // Each operation holds one kind, so it adds 0 or 1. Text is not counted: two fills, a stroke and
  // a text give 3.
  for (const auto& op : ops_) n += std::holds_alternative<FillOp>(op) || std::holds_alternative<StrokeOp>(op);
  return n;
}

void RecordingCanvas::on_begin_frame() {
  ops_.push_back(BeginFrameOp{width(), height()});
}

void RecordingCanvas::on_end_frame() {
  ops_.push_back(EndFrameOp{});
  fonts_.end_frame();
}

void RecordingCanvas::on_transform_changed() {
  ops_.push_back(TransformOp{transform()});
}

void RecordingCanvas::on_fill(const Path& path, const Paint& paint) {
  // The path, paint and transform are stored by value, so the caller may clear or reuse its Path
  // straight after the call.
  ops_.push_back(FillOp{path, paint, transform()});
}

void RecordingCanvas::on_stroke(const Path& path, const Paint& paint) {
  ops_.push_back(StrokeOp{path, paint, transform()});
}

util::Result<FontId, FontError> RecordingCanvas::on_register_font(std::span<const std::uint8_t> bytes) {
  return fonts_.add(bytes);
}

void RecordingCanvas::on_fill_text(float x, float y, std::string_view text, const Paint& paint,
                                   const TextStyle& style) {
  ops_.push_back(TextOp{x, y, std::string(text), paint, style, transform()});
}

float RecordingCanvas::on_measure_text(std::string_view text, const TextStyle& style) {
  // Measured at the style's own size, without the current transform; a line that cannot be shaped
  // counts as zero wide.
  const ShapedLine* line = fonts_.shape(style.font, style.size, text);
  return line ? line->width : 0.0f;
}

}  // namespace canvas
