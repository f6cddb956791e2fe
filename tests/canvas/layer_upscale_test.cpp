// Which boxes of the view a scaled layer is scaled up into, from the frame's geometry.
#include "canvas/layer_upscale.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas/tessellating_canvas.h"

namespace canvas {
namespace {

constexpr int kWidth = 200, kHeight = 120;

struct Fill {
  float x, y, w, h, alpha;
};

// A frame with a layer at half size, then `after` drawn at the window's pixels.
std::vector<PixelBox> boxes_after(const std::vector<Fill>& after) {
  TessellatingCanvas c;
  c.begin_frame(kWidth, kHeight);
  c.begin_layer(0.5f);
  c.begin_path();
  c.rect(0, 0, kWidth, kHeight);
  c.fill(Paint::solid(Color{1, 0, 0, 1}));
  c.end_layer();
  for (const Fill& f : after) {
    c.begin_path();
    c.rect(f.x, f.y, f.w, f.h);
    c.fill(Paint::solid(Color{0, 0, 1, f.alpha}));
  }
  c.end_frame();
  PixelBox out[kMaxUpscaleBoxes];
  const int n = upscale_boxes(c.geometry(), kWidth, kHeight, out);
  return {out, out + n};
}

long area(const std::vector<PixelBox>& boxes) {
  long sum = 0;
  for (const PixelBox& b : boxes) sum += b.area();
  return sum;
}

TEST(LayerUpscale, LeavesOutOnlyWhatAnOpaqueWholePixelFillPaintsAfterTheLayer) {
  const PixelBox view{0, 0, kWidth, kHeight};
  struct Case {
    const char* what;
    std::vector<Fill> after;
    long hidden;  // pixels left out
  };
  const Case cases[] = {
      {"nothing after the layer", {}, 0},
      {"an opaque panel", {{50, 20, 100, 60, 1}}, 100 * 60},
      {"a translucent panel shows the layer through", {{50, 20, 100, 60, 0.5f}}, 0},
      {"a panel off whole pixels has soft edges", {{50.5f, 20, 100, 60, 1}}, 0},
      {"a panel past the view's edge is clipped to it", {{-10, -10, 60, 50, 1}}, 50 * 40},
      {"the largest of two panels", {{0, 0, 10, 10, 1}, {50, 20, 100, 60, 1}}, 100 * 60},
  };
  for (const Case& c : cases) {
    const std::vector<PixelBox> boxes = boxes_after(c.after);
    EXPECT_EQ(area(boxes), view.area() - c.hidden) << c.what;
    // The boxes tile the view less the hole: no pixel twice (their areas add up and none overlap).
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const PixelBox &a = boxes[i], &b = boxes[j];
        EXPECT_TRUE(a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0) << c.what;
      }
  }
}

TEST(LayerUpscale, AFrameWithoutALayerHasNothingHidden) {
  TessellatingCanvas c;
  c.begin_frame(kWidth, kHeight);
  c.begin_path();
  c.rect(50, 20, 100, 60);
  c.fill(Paint::solid(Color{0, 0, 1, 1}));
  c.end_frame();
  EXPECT_FALSE(box_hidden_after_layer(c.geometry(), kWidth, kHeight));
}

}  // namespace
}  // namespace canvas
