/*
 * Takes the embedded font from raw bytes to pixels: its signature is checked, a font set registers
 * it and returns an id, and that id then selects the font for shaping text and rendering glyphs.
 * The recording canvas is put through the same registration and text measuring. Size rounding is
 * tested by itself at the end.
 */
#include "canvas/font_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/font/embedded_font.h"
#include "canvas/recording_canvas.h"

namespace canvas {
namespace {

TEST(EmbeddedFont, IsAnOpenTypeFile) {
  auto bytes = font::inter_bold();
  ASSERT_GT(bytes.size(), 100000u);
  // OpenType with CFF outlines starts with "OTTO", TrueType outlines with 0x00010000.
  const bool otto = bytes[0] == 'O' && bytes[1] == 'T' && bytes[2] == 'T' && bytes[3] == 'O';
  // Read big-endian, the bytes 0, 1, 0, 0 are 0x00010000.
  const bool ttf = bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 0 && bytes[3] == 0;
  EXPECT_TRUE(otto || ttf);
  // A SHA-256 digest is 32 bytes, written as 64 hex digits.
  EXPECT_EQ(font::inter_bold_sha256().size(), 64u);
}

TEST(FontSet, RejectsBadBytesWithAReadableMessage) {
  FontSet fonts;
  auto empty = fonts.add({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "font data is empty");

  // Not empty, so these bytes get past the empty check and must be turned down by the font reader
  // itself.
  std::vector<std::uint8_t> junk(1000, 0x5a);
  auto bad = fonts.add(junk);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, FontError::Kind::Unreadable);
  // A find at position 0 means the message starts with this text; whatever follows it is left
  // open.
  EXPECT_EQ(bad.error().message().rfind("font data could not be read", 0), 0u) << bad.error().message();

  // A failed registration takes no id: the first good font is still font 0.
  auto good = fonts.add(font::inter_bold());
  ASSERT_TRUE(good.ok()) << good.error().message();
  EXPECT_EQ(good->index, 0u);
  EXPECT_TRUE(fonts.contains(*good));
  EXPECT_FALSE(fonts.contains(FontId{1}));
}

TEST(FontSet, ShapesWithKerningAndScalesWithSize) {
  FontSet fonts;
  auto id = fonts.add(font::inter_bold());
  ASSERT_TRUE(id.ok());
  const float av = fonts.shape(*id, 40, "AV")->width;
  const float a = fonts.shape(*id, 40, "A")->width;
  const float v = fonts.shape(*id, 40, "V")->width;
  EXPECT_LT(av, a + v - 0.5f) << "the pair A V is kerned closer";

  // Both pointers are read after the second call, so a shaped line has to stay valid while the
  // same text is shaped at another size.
  const ShapedLine* small = fonts.shape(*id, 20, "SCORE 1234");
  const ShapedLine* large = fonts.shape(*id, 40, "SCORE 1234");
  EXPECT_NEAR(large->width, 2 * small->width, 0.5f);
  EXPECT_NEAR(large->ascender, 2 * small->ascender, 0.01f);
  EXPECT_GT(small->ascender, 15.0f);
  EXPECT_LT(small->ascender, 21.0f);
  EXPECT_EQ(fonts.shape(*id, 20, "")->width, 0.0f);
  // An id that was never registered gives null instead of a line, so callers with a doubtful id
  // must check before dereferencing.
  EXPECT_EQ(fonts.shape(FontId{7}, 20, "x"), nullptr);
}

TEST(FontSet, RendersGlyphCoverage) {
  FontSet fonts;
  auto id = fonts.add(font::inter_bold());
  ASSERT_TRUE(id.ok());
  const ShapedLine* line = fonts.shape(*id, 32, "H");
  ASSERT_EQ(line->glyphs.size(), 1u);
  GlyphBitmap bitmap;
  ASSERT_TRUE(fonts.render_glyph(*id, 32, line->glyphs[0].glyph, bitmap));
  EXPECT_GT(bitmap.width, 10);
  EXPECT_GT(bitmap.height, 18);
  // At 32 pixels, 0.73 em is about 23.4.
  EXPECT_NEAR(bitmap.top, 23, 2) << "cap height of Inter is about 0.73 em";
  int full = 0;
  for (auto p : bitmap.pixels) full += p == 255;
  EXPECT_GT(full, 100) << "the stems of a bold H are solid";
}

TEST(RecordingCanvas, RegistersFontsAndMeasuresLikeTheRealCanvas) {
  RecordingCanvas c;
  auto bad = c.register_font({});
  EXPECT_FALSE(bad.ok());
  auto id = c.register_font(font::inter_bold());
  ASSERT_TRUE(id.ok());
  TextStyle style{*id, 16, Align::Center};
  const float w = c.measure_text("FIRE TO RESTART", style);
  EXPECT_GT(w, 100.0f);
  EXPECT_LT(w, 160.0f);
}

TEST(QuantizeSize, RoundsToHalfPixels) {
  // Doubled, 19.2 is 38.4 and rounds to 38, giving 19.0; 19.3 is 38.6 and rounds to 39, giving
  // 19.5.
  EXPECT_EQ(quantize_size(19.2f), 19.0f);
  EXPECT_EQ(quantize_size(19.3f), 19.5f);
  // Zero and negative sizes end at the smallest step, half a pixel, so the result stays positive.
  EXPECT_EQ(quantize_size(0.0f), 0.5f);
  EXPECT_EQ(quantize_size(-4.0f), 0.5f);
}

}  // namespace
}  // namespace canvas
