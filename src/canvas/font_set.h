// FontSet: the fonts registered with one canvas, their text shaping and their glyph bitmaps.
//
// FreeType reads the fonts and rasterises glyphs; HarfBuzz lays out one line (kerning and ligatures of
// the font's default features). Both implementations of Canvas use it, so a RecordingCanvas accepts and
// rejects the same font bytes and measures the same widths as the GlCanvas.
//
// Sizes are rounded to the nearest half pixel (`quantize_size`) before use: text whose size changes a
// little every frame (a pulsing line) then reuses a few cached layouts and glyph bitmaps instead of
// rasterising new ones on every frame.
//
// Ownership: a FontSet copies the font bytes and owns the FreeType library; move-only.
// Thread-safety: one thread at a time (FreeType faces are not shared between threads).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "canvas/canvas.h"
#include "util/result.h"

namespace canvas {

// Pixel size used for layout and rasterising: `size` rounded to the nearest 0.5, at least 0.5.
float quantize_size(float size);

// One positioned glyph of a shaped line, in pixels from the line's origin on the baseline at the left.
struct ShapedGlyph {
  std::uint32_t glyph = 0;  // glyph index in the font
  float x = 0;
  float y = 0;  // downwards
};

struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  float width = 0;      // sum of the advances, pixels
  float ascender = 0;   // from the top of the text down to the baseline, pixels
  float descender = 0;  // from the baseline down to the font's descender line, pixels
  float size = 0;       // the quantised size it was shaped at
};

// A rendered glyph: 8-bit coverage, rows top to bottom.
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;                      // from the pen position to the bitmap's left edge, pixels
  int top = 0;                       // from the baseline up to the bitmap's top row, pixels
  std::vector<std::uint8_t> pixels;  // width * height
};

class FontSet {
 public:
  FontSet();
  ~FontSet();
  FontSet(FontSet&&) noexcept;
  FontSet& operator=(FontSet&&) noexcept;

  // Copies and opens the bytes; the id counts up from 0 in registration order.
  util::Result<FontId, FontError> add(std::span<const std::uint8_t> bytes);
  bool contains(FontId id) const;

  // The layout of one line of UTF-8 text (invalid bytes become replacement glyphs), or nullptr for an
  // unknown font. Cached: the pointer stays valid until the next call of end_frame.
  const ShapedLine* shape(FontId id, float size, std::string_view text);

  // Rasterises one glyph at a quantised size. False for an unknown font or a glyph that fails to load.
  bool render_glyph(FontId id, float size, std::uint32_t glyph, GlyphBitmap& out);

  // Drops cached layouts that have not been used for a while (call once per frame).
  void end_frame();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace canvas
