/*
 * Rasterises each glyph on first request and packs it left to right into shelves of one coverage
 * image, remembering its place under a 64-bit key. find_or_add packs and widens the dirty row
 * range; whoever uploads those rows then calls mark_uploaded. An overflow only sets a flag, so
 * places handed out earlier in the frame hold until begin_frame empties the image.
 */
#include "canvas/glyph_atlas.h"

#include <algorithm>
#include <cmath>

namespace canvas {

namespace {
constexpr int kPadding = 1;  // blank texels between glyphs so that linear sampling never bleeds

std::uint64_t glyph_key(FontId font, float size, std::uint32_t glyph) {
  // Counts half pixels, so a quantised size of 13.5 gives 27, stored in bits 32 to 47.
  const auto half_pixels = static_cast<std::uint64_t>(std::lround(quantize_size(size) * 2.0f)) & 0xFFFF;
  return (static_cast<std::uint64_t>(font.index & 0xFFFF) << 48) | (half_pixels << 32) | glyph;
}
}  // namespace

GlyphAtlas::GlyphAtlas(int size) : size_(size), pixels_(static_cast<std::size_t>(size) * size, 0) {
  mark_dirty(0, size_);
}

void GlyphAtlas::begin_frame() {
  if (!overflowed_) return;
  // failed_ is kept, because those glyphs would fail again in an empty atlas.
  glyphs_.clear();
  std::fill(pixels_.begin(), pixels_.end(), 0);
  shelf_x_ = shelf_y_ = shelf_height_ = 0;
  overflowed_ = false;
  mark_dirty(0, size_);
}

void GlyphAtlas::mark_dirty(int first, int end) {
  // Equal ends mean a clean range; merging with its 0, 0 would stretch every upload up to row 0.
  if (dirty_first_ == dirty_end_) {
    dirty_first_ = first;
    dirty_end_ = end;
  } else {
    dirty_first_ = std::min(dirty_first_, first);
    dirty_end_ = std::max(dirty_end_, end);
  }
}

void GlyphAtlas::mark_uploaded() {
  dirty_first_ = dirty_end_ = 0;
}

const AtlasGlyph* GlyphAtlas::find_or_add(FontSet& fonts, FontId font, float size, std::uint32_t glyph) {
  const std::uint64_t key = glyph_key(font, size, glyph);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  if (failed_.count(key)) return nullptr;
  if (!fonts.render_glyph(font, size, glyph, scratch_)) {
    failed_.insert(key);
    return nullptr;
  }
  AtlasGlyph g;
  g.width = scratch_.width;
  g.height = scratch_.height;
  g.left = scratch_.left;
  g.top = scratch_.top;
  if (g.width > 0 && g.height > 0) {
    const int w = g.width + kPadding, h = g.height + kPadding;
    if (shelf_x_ + w > size_) {
      shelf_y_ += shelf_height_;
      shelf_x_ = 0;
      shelf_height_ = 0;
    }
    if (w > size_ || h > size_) {
      // Larger than the whole atlas: it can never be drawn, and emptying the atlas would not help.
      failed_.insert(key);
      return nullptr;
    }
    // Not added to failed_, so the glyph is tried again once the atlas has been emptied.
    if (shelf_y_ + h > size_) {
      overflowed_ = true;
      return nullptr;
    }
    g.x = shelf_x_;
    g.y = shelf_y_;
    for (int row = 0; row < g.height; ++row)
      std::copy_n(scratch_.pixels.begin() + static_cast<std::ptrdiff_t>(row) * g.width, g.width,
                  pixels_.begin() + static_cast<std::ptrdiff_t>(g.y + row) * size_ + g.x);
    mark_dirty(g.y, g.y + g.height);
    shelf_x_ += w;
    shelf_height_ = std::max(shelf_height_, h);
  }
  return &glyphs_.emplace(key, g).first->second;
}

}  // namespace canvas
