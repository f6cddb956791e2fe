/*
 * Turns font bytes into shaped lines and glyph bitmaps, with FreeType and HarfBuzz sharing one
 * face per font. A FontId is an index into the list of faces, and shape and render_glyph both look
 * it up there and switch the face to the rounded size before using it. Shaped lines are cached by
 * font, size and text, and stamped with a frame counter. end_frame advances that counter and drops
 * old lines, so without it the cache only grows.
 */
#include "canvas/font_set.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace canvas {

namespace {

// Layouts unused for this many frames are dropped; the sweep runs every kSweepInterval frames.
constexpr std::uint64_t kKeepFrames = 120;
constexpr std::uint64_t kSweepInterval = 60;

struct Face {
  std::vector<std::uint8_t> bytes;  // FreeType reads from here for the face's whole life
  FT_Face face = nullptr;
  hb_font_t* hb_font = nullptr;
  // Size last set on the face; -1 matches no rounded size, so the first use always sets one.
  float current_size = -1;
};

std::string freetype_error_text(FT_Error error) {
  if (const char* text = FT_Error_String(error)) return text;
  return "FreeType error " + std::to_string(error);
}

struct CachedLine {
  ShapedLine line;
  std::uint64_t last_used = 0;
};

}  // namespace

float quantize_size(float size) {
  // Written as a negation so that NaN also ends up at 0.5.
  if (!(size > 0.5f)) return 0.5f;
  // Doubling makes half pixels whole: 16.3 becomes 32.6, rounds to 33 and gives 16.5.
  return std::round(size * 2.0f) / 2.0f;
}

struct FontSet::Impl {
  FT_Library library = nullptr;
  // Faces are only ever appended, so an id stays valid for the life of the set.
  std::vector<std::unique_ptr<Face>> faces;
  hb_buffer_t* buffer = nullptr;
  std::unordered_map<std::string, CachedLine> lines;
  std::string key;  // reused to look up the cache without allocating
  std::uint64_t frame = 0;

  Impl() {
    FT_Init_FreeType(&library);
    buffer = hb_buffer_create();
  }

  ~Impl() {
    // Order matters: each HarfBuzz font lets go of its face first, and the library closes after
    // all faces. The font bytes are freed later still, with the members.
    for (auto& f : faces) {
      hb_font_destroy(f->hb_font);
      FT_Done_Face(f->face);
    }
    hb_buffer_destroy(buffer);
    if (library) FT_Done_FreeType(library);
  }

  Face* find(FontId id) { return id.index < faces.size() ? faces[id.index].get() : nullptr; }

  // FreeType faces hold one size at a time; switching costs little and layouts are cached.
  void set_size(Face& f, float size) {
    if (f.current_size == size) return;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 16.5 becomes 1056.
    FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72);
    // HarfBuzz keeps its own scale, and without this call would go on shaping at the old size.
    hb_ft_font_changed(f.hb_font);
    f.current_size = size;
  }
};

FontSet::FontSet() : impl_(std::make_unique<Impl>()) {}
FontSet::~FontSet() = default;
FontSet::FontSet(FontSet&&) noexcept = default;
FontSet& FontSet::operator=(FontSet&&) noexcept = default;

util::Result<FontId, FontError> FontSet::add(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return util::fail(FontError{FontError::Kind::Empty, {}});
  if (!impl_->library) return util::fail(FontError{FontError::Kind::Unreadable, "FreeType did not start"});
  auto f = std::make_unique<Face>();
  // Copied before opening, because the face reads from this buffer and the caller's span may not
  // last.
  f->bytes.assign(bytes.begin(), bytes.end());
  FT_Error error =
      FT_New_Memory_Face(impl_->library, f->bytes.data(), static_cast<FT_Long>(f->bytes.size()), 0, &f->face);
  if (error) return util::fail(FontError{FontError::Kind::Unreadable, freetype_error_text(error)});
  if (!FT_IS_SCALABLE(f->face)) {
    // The Face struct has no destructor that closes the FreeType face, so this early return must
    // do it.
    FT_Done_Face(f->face);
    return util::fail(FontError{FontError::Kind::Unscalable, {}});
  }
  // Takes its own reference to the face, which is why the destructor releases both.
  f->hb_font = hb_ft_font_create_referenced(f->face);
  // Unhinted advances: kerning and widths scale smoothly with the size.
  hb_ft_font_set_load_flags(f->hb_font, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
  FontId id{static_cast<std::uint32_t>(impl_->faces.size())};
  impl_->faces.push_back(std::move(f));
  return id;
}

bool FontSet::contains(FontId id) const {
  return id.index < impl_->faces.size();
}

const ShapedLine* FontSet::shape(FontId id, float size, std::string_view text) {
  Face* f = impl_->find(id);
  if (!f) return nullptr;
  size = quantize_size(size);

  std::string& key = impl_->key;
  key.clear();
  // Index and size take a fixed number of bytes ahead of the text, so different requests cannot
  // produce the same key.
  key.append(reinterpret_cast<const char*>(&id.index), sizeof id.index);
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(text);
  if (auto it = impl_->lines.find(key); it != impl_->lines.end()) {
    it->second.last_used = impl_->frame;
    return &it->second.line;
  }

  impl_->set_size(*f, size);
  hb_buffer_t* buffer = impl_->buffer;
  hb_buffer_reset(buffer);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  // Set before the guess, which then fills in only script and language; lines always run left to
  // right.
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(f->hb_font, buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);

  // Map elements do not move when the table grows, so pointers returned earlier survive this
  // insertion.
  CachedLine& cached = impl_->lines[key];
  cached.last_used = impl_->frame;
  ShapedLine& line = cached.line;
  line.size = size;
  // Unrounded ascender from the font's design units, so that the top of the text does not jump as the
  // size changes.
  line.ascender = static_cast<float>(f->face->ascender) * size / static_cast<float>(f->face->units_per_EM);
  // FreeType's descender is normally negative, below the baseline; with 2048 units per em, -512 at
  // size 16 gives 4.
  line.descender = -static_cast<float>(f->face->descender) * size / static_cast<float>(f->face->units_per_EM);
  line.glyphs.reserve(count);
  float pen_x = 0, pen_y = 0;
  for (unsigned i = 0; i < count; ++i) {
    // After shaping, codepoint holds a glyph index, not a character. Positions are in 1/64 pixel
    // with y upwards, so y is subtracted: an x advance of 640 moves the pen 10 pixels right.
    line.glyphs.push_back(ShapedGlyph{infos[i].codepoint,
                                      pen_x + static_cast<float>(positions[i].x_offset) / 64.0f,
                                      pen_y - static_cast<float>(positions[i].y_offset) / 64.0f});
    pen_x += static_cast<float>(positions[i].x_advance) / 64.0f;
    pen_y -= static_cast<float>(positions[i].y_advance) / 64.0f;
  }
  line.width = pen_x;
  return &line;
}

bool FontSet::render_glyph(FontId id, float size, std::uint32_t glyph, GlyphBitmap& out) {
  Face* f = impl_->find(id);
  if (!f) return false;
  impl_->set_size(*f, quantize_size(size));
  // Both FreeType calls return nonzero on error; `out` is untouched until both succeed.
  if (FT_Load_Glyph(f->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT)) return false;
  if (FT_Render_Glyph(f->face->glyph, FT_RENDER_MODE_NORMAL)) return false;
  const FT_Bitmap& bitmap = f->face->glyph->bitmap;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = f->face->glyph->bitmap_left;
  out.top = f->face->glyph->bitmap_top;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int row = 0; row < out.height; ++row) {
    // Source rows lie pitch bytes apart, which may include padding, while the output is packed. A
    // blank glyph such as a space has no pixels and still succeeds.
    const std::uint8_t* src = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    std::copy(src, src + out.width, out.pixels.begin() + static_cast<std::ptrdiff_t>(row) * out.width);
  }
  return true;
}

void FontSet::end_frame() {
  ++impl_->frame;
  if (impl_->frame % kSweepInterval != 0) return;
  // The test avoids unsigned wrap-around in early frames. At frame 180 the limit is 60: a line
  // last used in frame 59 goes, one from frame 60 stays.
  const std::uint64_t oldest = impl_->frame > kKeepFrames ? impl_->frame - kKeepFrames : 0;
  std::erase_if(impl_->lines, [oldest](const auto& entry) { return entry.second.last_used < oldest; });
}

}  // namespace canvas
