// GlyphAtlas: glyph bitmaps packed into one square 8-bit coverage image, shelf by shelf.
//
// The text layout asks for a glyph (font, quantised size, glyph index); the first request rasterises it
// with FreeType and packs it, later ones find it. The GL backend uploads the rows that changed
// (`dirty_rows`) into its texture before drawing.
//
// When the image is full, glyphs that do not fit are not drawn for the rest of the frame and the atlas
// is emptied at the start of the next frame (`begin_frame`), where everything is packed afresh. A
// 1024 x 1024 atlas holds several thousand glyphs of HUD sizes, so this is a safety net. A glyph larger
// than the whole atlas is never drawn.
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/font_set.h"

namespace canvas {

struct AtlasGlyph {
  int x = 0, y = 0;           // top-left texel in the atlas
  int width = 0, height = 0;  // texels; 0 for a blank glyph (a space)
  int left = 0, top = 0;      // placement from the pen position on the baseline, pixels (top is upwards)
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(int size = 1024);

  // Empties the atlas if it overflowed during the last frame.
  void begin_frame();

  // The glyph's place in the atlas, or nullptr when it cannot be rasterised or does not fit.
  const AtlasGlyph* find_or_add(FontSet& fonts, FontId font, float size, std::uint32_t glyph);

  int size() const { return size_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }  // size * size, row by row

  // Rows [first, end) changed since the last mark_uploaded; first == end when nothing changed.
  int dirty_first() const { return dirty_first_; }
  int dirty_end() const { return dirty_end_; }
  void mark_uploaded();

 private:
  void mark_dirty(int first, int end);

  int size_;
  std::vector<std::uint8_t> pixels_;
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs_;
  std::unordered_set<std::uint64_t> failed_;  // glyphs that cannot be drawn: unrenderable or too large
  int shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  bool overflowed_ = false;
  int dirty_first_ = 0, dirty_end_ = 0;
  GlyphBitmap scratch_;
};

}  // namespace canvas
