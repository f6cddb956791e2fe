// CairoCanvas: the Canvas drawn by cairo's CPU rasteriser into an ARGB32 image, for comparison only.
// Text goes through cairo's FreeType font face (no HarfBuzz layout): close enough for timing.
#pragma once

#include <cairo.h>

#include "canvas/canvas.h"

namespace bench {

class CairoCanvas final : public canvas::Canvas {
 public:
  CairoCanvas(int width, int height);
  ~CairoCanvas() override;

 private:
  void on_end_frame() override;
  void on_fill(const canvas::Path& path, const canvas::Paint& paint) override;
  void on_stroke(const canvas::Path& path, const canvas::Paint& paint) override;
  util::Result<canvas::FontId, canvas::FontError> on_register_font(
      std::span<const std::uint8_t> bytes) override;
  void on_fill_text(float x, float y, std::string_view text, const canvas::Paint& paint,
                    const canvas::TextStyle& style) override;
  float on_measure_text(std::string_view text, const canvas::TextStyle& style) override;

  void set_path(const canvas::Path& path);
  void set_source(const canvas::Paint& paint);

  cairo_surface_t* surface_;
  cairo_t* cr_;
  void* ft_library_ = nullptr;
  void* ft_face_ = nullptr;
  cairo_font_face_t* font_ = nullptr;
};

}  // namespace bench
