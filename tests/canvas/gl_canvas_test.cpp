// Draws with the real GlCanvas into its offscreen target and checks the pixels read back.
#include "canvas/gl_canvas.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/font/embedded_font.h"
#include "gl_test_context.h"

namespace canvas {
namespace {

// The size leaves room for shapes side by side. The tests write their coordinates out for 200 by
// 120, so a change here means checking each of them again.
constexpr int kWidth = 200, kHeight = 120;
const Color kBlack{0, 0, 0, 1};

// Gives each test its own context and canvas, so no GL state carries over between tests. A fatal
// failure in SetUp skips the test body, which may therefore use canvas_ without checking it.
class GlCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.ok()) << context_.error();
    auto made = GlCanvas::create(GlCanvasOptions{.present = false});
    ASSERT_TRUE(made.ok()) << made.error().message();
    canvas_ = std::move(*made);
  }

  // Starts a frame over an opaque black background.
  void begin() {
    // The opaque background makes blended results predictable: alpha 0.5 over black gives 0.5 *
    // 255 = 127.5, read back as about 128. The background rectangle is still the current path
    // afterwards, so a test calls begin_path before adding its own shapes.
    canvas_->begin_frame(kWidth, kHeight);
    canvas_->begin_path();
    canvas_->rect(0, 0, kWidth, kHeight);
    canvas_->fill(Paint::solid(kBlack));
  }

  // Ends the frame before reading, as read_pixels returns the finished frame. The image is the
  // test's own copy, so several pixels can be compared after the one read.
  Image finish() {
    canvas_->end_frame();
    return canvas_->read_pixels();
  }

  // Runs even when SetUp failed, and canvas_ is then null, perhaps with no context to query. The
  // check comes before the members are destroyed, so it covers the drawing and not the canvas's
  // own teardown.
  void TearDown() override {
    if (canvas_) {
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the canvas left a GL error";
    }
  }

  // Declared before canvas_ because members are destroyed in reverse order: the canvas must go
  // while the context that owns its GL objects still exists.
  testing::GlTestContext context_;
  std::unique_ptr<GlCanvas> canvas_;
};

::testing::AssertionResult near(Image::Pixel p, int r, int g, int b, int tolerance = 3) {
  // The int arguments make each difference signed, so 0 against 255 gives -255 and not a wrapped
  // small value. Alpha is not compared.
  if (std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance)
    return ::testing::AssertionSuccess();
  // Without the casts, 8-bit channels would print as characters.
  return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                       << ") not near (" << r << ", " << g << ", " << b << ")";
}

TEST_F(GlCanvasTest, ReadsBackTheFrameTopRowFirst) {
  begin();
  canvas_->begin_path();
  // OpenGL numbers rows from the bottom. If the rows were not turned over on the way out, this
  // white corner would appear at y = 110 to 119, and the black check at y = 115 would fail.
  canvas_->rect(0, 0, 20, 10);  // top-left corner
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  Image image = finish();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_TRUE(near(image.at(5, 5), 255, 255, 255));
  EXPECT_TRUE(near(image.at(5, kHeight - 5), 0, 0, 0));
  EXPECT_EQ(image.at(100, 60).a, 255);
}

TEST_F(GlCanvasTest, OverlappingTranslucentCirclesInOnePathBlendOnce) {
  begin();
  canvas_->begin_path();
  canvas_->circle(80, 60, 30);
  canvas_->circle(110, 60, 30);   // overlaps the first between x = 80 and 110
  canvas_->circle(175, 100, 15);  // overlaps neither: drawn as it is
  canvas_->fill(Paint::solid(Color{1, 0, 0, 0.5f}));
  Image image = finish();
  // Pixel 60 lies 20 from the first centre and 50 from the second, so inside one disc only. Pixel
  // 95 lies about 15 from both centres, inside both.
  const auto single = image.at(60, 60), both = image.at(95, 60);
  EXPECT_TRUE(near(single, 128, 0, 0));
  // One blend at alpha 0.5 gives 128, a second would give 0.5 + 0.5 * 0.5 = 0.75, or 191.
  // Comparing with the measured single value allows a tolerance of 1, whichever way 127.5 was
  // rounded.
  EXPECT_TRUE(near(both, single.r, 0, 0, 1)) << "the overlap was blended twice";
  EXPECT_TRUE(near(image.at(175, 100), single.r, 0, 0, 1));
  EXPECT_TRUE(near(image.at(20, 60), 0, 0, 0));
}

// A disc wholly in view is a point sprite, one reaching past the view's edge a quad: both look the same.
TEST_F(GlCanvasTest, ADiscLooksTheSameAsASpriteAndAsAQuad) {
  begin();
  canvas_->begin_path();
  canvas_->circle(4.3f, 60.2f, 12);    // past the left edge: a quad
  // Exactly 100 pixels right of the first disc, so both sit at the same place within the pixel
  // grid and can be compared pixel by pixel.
  canvas_->circle(104.3f, 60.2f, 12);  // a sprite
  canvas_->fill(Paint::solid(Color{1, 1, 1, 0.8f}));
  Image image = finish();
  int differing = 0, partial = 0;
  // The window holds the visible part of the disc with its edge: rows 48.2 to 72.2, and columns up
  // to 16.3.
  for (int y = 45; y < 76; ++y)
    for (int x = 0; x < 18; ++x) {
      const int quad = image.at(x, y).r, sprite = image.at(x + 100, y).r;
      differing += std::abs(quad - sprite) > 1;
      // A solid pixel reads 0.8 * 255 = 204, so values from 11 to 189 belong to the edge. Counting
      // them ensures that the two discs do not agree merely by both being hard-edged or missing.
      partial += sprite > 10 && sprite < 190;
    }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(partial, 10) << "the edge is anti-aliased";
}

// A regular polygon off the pixel grid is drawn as a ramped fan (canvas/tessellator.h): its edge pixels are
// partly covered, its inside solid, and the coverage adds up to its area.
TEST_F(GlCanvasTest, ARampedFanCoversItsAreaWithSmoothEdges) {
  begin();
  canvas_->begin_path();
  const float cx = 100.3f, cy = 60.2f, r = 40;
  for (int i = 0; i < 8; ++i) {
    // The offset of 0.3 steps turns the octagon by 13.5 degrees, so no edge is horizontal or
    // vertical and each one crosses pixels at a slant.
    const float a = (static_cast<float>(i) + 0.3f) * 2 * 3.14159265f / 8;
    if (i == 0)
      canvas_->move_to(cx + r * std::cos(a), cy + r * std::sin(a));
    else
      canvas_->line_to(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  canvas_->close_path();
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  const Image image = finish();
  double coverage = 0;
  int partial = 0;
  for (int x = 50; x < 150; ++x)
    for (int y = 10; y < 110; ++y) {
      const int v = image.at(x, y).r;
      coverage += v / 255.0;
      partial += v > 20 && v < 235;
    }
  // A regular octagon has the area 2 * sqrt(2) * r * r, here about 4525 pixels, and the sum may be
  // off by one percent, about 45. A fringe that only added to the outline or only took from it
  // would show up here.
  EXPECT_NEAR(coverage, 2 * std::sqrt(2.0) * r * r, 0.01 * 2 * std::sqrt(2.0) * r * r);
  EXPECT_GT(partial, 100) << "edges are anti-aliased";
  EXPECT_TRUE(near(image.at(100, 60), 255, 255, 255));
  // The nearest edges are 40 * cos(22.5 degrees) = 36.96 from the centre and the corners 40, so a
  // point 30 below the centre is inside and one 45 below is outside.
  EXPECT_TRUE(near(image.at(100, 60 + 30), 255, 255, 255));
  EXPECT_TRUE(near(image.at(100, 60 + 45), 0, 0, 0));
}

// Shapes of every kind a fill may meet, each drawn translucent and opaque over black: whichever way the
// canvas draws them, the pixels must add up to the shape's non-zero area, show the paint inside and nothing
// away from it, and be blended once. The reference samples the winding number 4 x 4 times per pixel.
struct Outline {
  std::vector<std::pair<float, float>> points;  // a closed polygon, or
  float cx = 0, cy = 0, r = 0;                  // a circle when r > 0
};

std::vector<Outline> star(int points, int step, float radius, float wobble = 0) {
  Outline o;
  for (int i = 0; i < points; ++i) {
    const float a = static_cast<float>(i * step) * 2 * 3.14159265f / static_cast<float>(points);
    const float r = radius * (1 + wobble * std::sin(5 * a));
    o.points.emplace_back(r * std::cos(a), r * std::sin(a));
  }
  return {o};
}

float perimeter(const std::vector<Outline>& shape) {
  float sum = 0;
  for (const Outline& o : shape) {
    if (o.r > 0) sum += 2 * 3.14159265f * o.r;
    for (std::size_t i = 0; i < o.points.size(); ++i) {
      const auto [ax, ay] = o.points[i];
      const auto [bx, by] = o.points[(i + 1) % o.points.size()];
      sum += std::hypot(bx - ax, by - ay);
    }
  }
  return sum;
}

// The winding number of the outlines at (x, y), in their own units.
int winding(const std::vector<Outline>& shape, float x, float y) {
  int w = 0;
  for (const Outline& o : shape) {
    if (o.r > 0) {
      w += (x - o.cx) * (x - o.cx) + (y - o.cy) * (y - o.cy) < o.r * o.r ? 1 : 0;
      continue;
    }
    for (std::size_t i = 0; i < o.points.size(); ++i) {
      const auto [ax, ay] = o.points[i];
      const auto [bx, by] = o.points[(i + 1) % o.points.size()];
      const float left = (bx - ax) * (y - ay) - (x - ax) * (by - ay);
      if (ay <= y && by > y && left > 0) ++w;
      if (ay > y && by <= y && left < 0) --w;
    }
  }
  return w;
}

TEST_F(GlCanvasTest, FillsShowTheirNonZeroCoverageBlendedOnce) {
  const auto rect = [](float x, float y, float w, float h) {
    return Outline{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  };
  const auto circle = [](float cx, float cy, float r) { return Outline{{}, cx, cy, r}; };
  // What the shown area may stray from the true one, in pixels per pixel of outline. Shapes that only the
  // winding count fills (holes, self-crossing outlines) show up to a quarter pixel more along each edge:
  // their edge pixels inside the outline are painted whole.
  constexpr float kEdgeError = 0.05f, kWindingEdgeError = 0.3f, kSeamEdgeError = 0.15f;
  const struct Case {
    const char* name;
    std::vector<Outline> shape;
    float edge_error = kEdgeError;
    // Shapes that meet along an edge anti-alias it each on its own side, and the pixels along it fall short
    // of the paint (by up to a pixel of area per pixel of the edge).
    bool seam = false;
  } cases[] = {
      {"rectangle", {rect(0, 0, 10, 10)}},
      {"circle", {circle(0, 0, 10)}},
      {"two circles apart", {circle(0, 0, 10), circle(30, 0, 10)}},
      {"two overlapping circles", {circle(0, 0, 10), circle(15, 0, 10)}},
      {"two rectangles touching", {rect(0, 0, 10, 10), rect(10, 0, 10, 10)}, kSeamEdgeError, true},
      {"two rectangles overlapping", {rect(0, 0, 10, 10), rect(5, 5, 10, 10)}},
      {"a rectangle with a hole",
       {rect(0, 0, 10, 10), Outline{{{2, 2}, {2, 8}, {8, 8}, {8, 2}}}},
       kWindingEdgeError},
      {"concave arrow", {Outline{{{0, 0}, {10, 5}, {0, 10}, {3, 5}}}}},
      {"a wobbly polygon, concave but star-shaped", star(16, 1, 12.5f, 0.1f)},
      {"pentagram, its centre wound twice", star(5, 2, 10), kWindingEdgeError},
      {"a circle over an arrow", {Outline{{{0, 0}, {10, 5}, {0, 10}, {3, 5}}}, circle(5, 5, 4)}},
  };
  // Off the pixel grid, three times larger.
  constexpr float kScale = 3, kX = 35.3f, kY = 55.6f;
  for (const Case& c : cases) {
    Path path;
    for (const Outline& o : c.shape) {
      if (o.r > 0) {
        path.circle(o.cx, o.cy, o.r);
        continue;
      }
      path.move_to(o.points[0].first, o.points[0].second);
      for (std::size_t i = 1; i < o.points.size(); ++i) path.line_to(o.points[i].first, o.points[i].second);
      path.close();
    }
    for (const float alpha : {0.5f, 1.0f}) {
      const std::string name = std::string(c.name) + (alpha < 1 ? ", translucent" : ", opaque");
      begin();
      canvas_->translate(kX, kY);
      canvas_->scale(kScale, kScale);
      canvas_->fill(path, Paint::solid(Color{1, 1, 1, alpha}));
      canvas_->reset_transform();
      const Image image = finish();
      const auto expected = [&](int x, int y) {
        int inside = 0;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) {
            const float sx = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / 4 - kX) / kScale;
            const float sy = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / 4 - kY) / kScale;
            inside += winding(c.shape, sx, sy) != 0;
          }
        return static_cast<float>(inside) / 16;
      };
      std::vector<float> reference(static_cast<std::size_t>(kWidth * kHeight));
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) reference[static_cast<std::size_t>(y * kWidth + x)] = expected(x, y);
      const auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight
                   ? 0.0f
                   : reference[static_cast<std::size_t>(y * kWidth + x)];
      };
      const float full = std::round(255 * alpha);  // the paint's value where it covers a pixel wholly
      double area = 0, shown = 0;
      float brightest = 0;
      int wrong_inside = 0, wrong_outside = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const float want = at(x, y), got = static_cast<float>(image.at(x, y).r) / full;
          area += want;
          shown += got;
          brightest = std::max(brightest, static_cast<float>(image.at(x, y).r));
          float low = 1, high = 0;  // the reference around the pixel
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              low = std::min(low, at(x + dx, y + dy));
              high = std::max(high, at(x + dx, y + dy));
            }
          wrong_inside += low == 1 && std::fabs(got * full - full) > 1;
          wrong_outside += high == 0 && image.at(x, y).r != 0;
        }
      EXPECT_NEAR(shown, area, c.edge_error * kScale * perimeter(c.shape) + 1) << name;
      EXPECT_LE(brightest, full + 1) << name << ": a pixel was blended twice";
      if (!c.seam) {
        EXPECT_EQ(wrong_inside, 0) << name << ": pixels inside the shape not the paint's colour";
      }
      EXPECT_EQ(wrong_outside, 0) << name << ": pixels away from the shape painted";
    }
  }
}

TEST_F(GlCanvasTest, FillsByTheNonZeroRule) {
  // Two squares with a square inside each: wound the other way it is a hole, wound the same way it is
  // filled (the even-odd rule would leave both empty).
  begin();
  canvas_->begin_path();
  // Outer squares, one way round.
  canvas_->move_to(10, 10);
  canvas_->line_to(10, 90);
  canvas_->line_to(90, 90);
  canvas_->line_to(90, 10);
  canvas_->close_path();
  canvas_->move_to(110, 10);
  canvas_->line_to(110, 90);
  canvas_->line_to(190, 90);
  canvas_->line_to(190, 10);
  canvas_->close_path();
  // Left inner square: the other way round, a hole.
  canvas_->move_to(30, 30);
  canvas_->line_to(70, 30);
  canvas_->line_to(70, 70);
  canvas_->line_to(30, 70);
  canvas_->close_path();
  // Right inner square: the same way round.
  canvas_->move_to(130, 30);
  canvas_->line_to(130, 70);
  canvas_->line_to(170, 70);
  canvas_->line_to(170, 30);
  canvas_->close_path();
  // Call the outer direction -1. In the left hole the count is -1 + 1 = 0, which is empty; in the
  // right inner square it is -1 - 1 = -2, which is not zero and so filled.
  canvas_->fill(Paint::solid(Color{0, 1, 0, 0.5f}));
  Image image = finish();
  EXPECT_TRUE(near(image.at(20, 50), 0, 128, 0)) << "ring of the left square";
  EXPECT_TRUE(near(image.at(50, 50), 0, 0, 0)) << "the hole stays empty";
  // Filled must also mean blended once: a second blend of the same green would read 191 instead of
  // 128.
  EXPECT_TRUE(near(image.at(150, 50), 0, 128, 0)) << "the same winding counts twice and is filled, once";
  EXPECT_TRUE(near(image.at(120, 50), 0, 128, 0));
}

TEST_F(GlCanvasTest, AnOpaqueFillKeepsItsHoleAndFillsOverlapsOnce) {
  begin();
  canvas_->begin_path();
  canvas_->move_to(10, 10);
  canvas_->line_to(10, 90);
  canvas_->line_to(90, 90);
  canvas_->line_to(90, 10);
  canvas_->close_path();
  canvas_->rect(30, 30, 40, 40);  // the other way round
  canvas_->circle(130, 50, 25);
  // The centres are 30 apart and the radii 25, so the discs share x = 135 to 155. Both wind the
  // same way, so their counts add up there. Opaque paint hides a double blend; the check at 145 is
  // that the overlap is not left out.
  canvas_->circle(160, 50, 25);
  canvas_->fill(Paint::solid(Color{1, 1, 0, 1}));
  Image image = finish();
  EXPECT_TRUE(near(image.at(20, 50), 255, 255, 0));
  EXPECT_TRUE(near(image.at(50, 50), 0, 0, 0)) << "the hole stays empty";
  EXPECT_TRUE(near(image.at(145, 50), 255, 255, 0));
  // Column 100 is the gap between the square, which ends at 90, and the first disc, which starts
  // at 105.
  EXPECT_TRUE(near(image.at(100, 50), 0, 0, 0));
}

TEST_F(GlCanvasTest, LinearGradientReachesItsEndColoursAndClampsBeyond) {
  begin();
  canvas_->begin_path();
  canvas_->rect(0, 0, kWidth, kHeight);
  canvas_->fill(Paint::linear(20, 0, 180, 0, Color{1, 0, 0, 1}, Color{0, 0, 1, 1}));
  Image image = finish();
  EXPECT_TRUE(near(image.at(5, 60), 255, 0, 0));
  // The centre of pixel 20 is at 20.5, already 0.5 / 160 of the way along, so the colour is a step
  // off pure red. The wider tolerance allows for that.
  EXPECT_TRUE(near(image.at(20, 60), 255, 0, 0, 4));
  EXPECT_TRUE(near(image.at(195, 60), 0, 0, 255));
  EXPECT_TRUE(near(image.at(100, 60), 128, 0, 128, 4)) << "half way";
}

TEST_F(GlCanvasTest, RadialGradientReachesItsEndColours) {
  begin();
  canvas_->begin_path();
  canvas_->rect(0, 0, kWidth, kHeight);
  // Transparent outside: the glow of the playfield fades to nothing.
  canvas_->fill(Paint::radial(100, 60, 10, 50, Color{1, 1, 0, 1}, Color{1, 1, 0, 0}));
  Image image = finish();
  EXPECT_TRUE(near(image.at(100, 60), 255, 255, 0));
  EXPECT_TRUE(near(image.at(105, 60), 255, 255, 0)) << "inside the inner radius";
  // The centre of this pixel is about 30.5 from the gradient's centre, so it is (30.5 - 10) / 40 =
  // 0.51 of the way out. That leaves alpha 0.49, or about 124 over black, hence the tolerance of
  // 5.
  EXPECT_TRUE(near(image.at(100 + 30, 60), 128, 128, 0, 5)) << "half way between the radii";
  EXPECT_TRUE(near(image.at(100 + 55, 60), 0, 0, 0));
  EXPECT_TRUE(near(image.at(5, 5), 0, 0, 0));
}

// On whole pixels a linear gradient is drawn in flat bands and a vignette as a mesh carrying its gradient:
// every pixel stays within a step of the gradient worked out at its centre.
TEST_F(GlCanvasTest, GradientsOnWholePixelsMatchTheGradientAtEveryPixel) {
  begin();
  canvas_->begin_path();
  canvas_->rect(0, 0, 100, kHeight);
  // Red and blue rise while green falls, by different amounts, so the channels change value on
  // different rows and a band that is too tall shows up in at least one of them.
  const Color top{0.1f, 0.9f, 0.2f, 1}, bottom{0.8f, 0.1f, 0.6f, 1};
  canvas_->fill(Paint::linear(0, 10, 0, 110, top, bottom));
  canvas_->begin_path();
  canvas_->rect(100, 0, 100, kHeight);
  canvas_->fill(Paint::radial(150, 60, 20, 70, Color{1, 1, 1, 0}, Color{1, 1, 1, 0.8f}));
  Image image = finish();
  int worst = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Image::Pixel p = image.at(x, y);
      if (x < 100) {
        // The gradient is worked out at the pixel's centre, hence the 0.5. For y = 60, t = 50.5 /
        // 100 = 0.505, and red is 0.1 + 0.7 * 0.505 = 0.4535, or 116.
        const float t = std::clamp((static_cast<float>(y) + 0.5f - 10) / 100, 0.0f, 1.0f);
        const auto expect = [&](float a, float b) {
          return static_cast<int>(std::lround((a + (b - a) * t) * 255));
        };
        worst = std::max({worst, std::abs(p.r - expect(top.r, bottom.r)),
                          std::abs(p.g - expect(top.g, bottom.g)), std::abs(p.b - expect(top.b, bottom.b))});
      } else {
        const float r = std::hypot(static_cast<float>(x) + 0.5f - 150, static_cast<float>(y) + 0.5f - 60);
        // White over black shows its alpha directly as brightness, so one channel is enough. At
        // pixel (199, 60) the radius is 49.5, alpha is 0.8 * 29.5 / 50 = 0.472, and the expected
        // value is 120.
        const float alpha = 0.8f * std::clamp((r - 20) / 50, 0.0f, 1.0f);
        worst = std::max(worst, std::abs(p.g - static_cast<int>(std::lround(alpha * 255))));
      }
    }
  EXPECT_LE(worst, 1);
}

TEST_F(GlCanvasTest, TranslucentStrokeBlendsOnceWhereItCrossesItself) {
  begin();
  canvas_->begin_path();
  canvas_->move_to(20, 20);
  canvas_->line_to(180, 100);
  canvas_->line_to(180, 20);
  canvas_->line_to(20, 100);  // crosses the first segment at (100, 60)
  canvas_->stroke(Paint::solid(Color{0, 0, 1, 0.5f}).with_width(10));
  Image image = finish();
  // At (180, 60) only the vertical segment, 10 wide about x = 180, covers the pixel. It gives the
  // value of a single blend to hold the crossing against.
  const auto crossing = image.at(100, 60), single = image.at(180, 60);
  EXPECT_TRUE(near(single, 0, 0, 128));
  EXPECT_TRUE(near(crossing, 0, 0, single.b, 1)) << "blended twice where the stroke crosses itself";
  EXPECT_TRUE(near(image.at(100, 40), 0, 0, 0));
}

// A translucent circle stroked alone is drawn without claims: its mitered quads still blend each pixel
// once, and together they cover the ring's area.
TEST_F(GlCanvasTest, ATranslucentRingBlendsEachPixelOnce) {
  begin();
  canvas_->begin_path();
  canvas_->circle(100.3f, 60.6f, 40);
  canvas_->stroke(Paint::solid(Color{1, 1, 1, 0.5f}).with_width(4));
  Image image = finish();
  int brightest = 0;
  double sum = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      brightest = std::max(brightest, static_cast<int>(image.at(x, y).r));
      sum += image.at(x, y).r / 255.0;
    }
  // One blend gives at most 128, and two full ones 191. Taking the maximum over the whole image
  // finds an overlap at any joint of the ring without knowing where the joints are.
  EXPECT_LE(brightest, 129) << "blended twice somewhere";
  // The ring's area is its circumference times its width, 2 * pi * 40 * 4 = 1005, and half of that
  // at alpha 0.5 is about 503. The 3 percent margin is about 15, so gaps between the quads would
  // show as a low sum.
  EXPECT_NEAR(sum, 0.5 * 2 * 3.14159 * 40 * 4, 0.5 * 2 * 3.14159 * 40 * 4 * 0.03);
}

// Shots: wide translucent segments with round caps in one path, overlapping end to end and across, drawn
// in two passes (wholly covered pixels first, then the edges). Each pixel is blended once, the overlaps
// too, and no edge pixel goes missing, on the level, on a slant and where a body meets a cap.
TEST_F(GlCanvasTest, OverlappingWideRoundCappedSegmentsBlendOnceAndKeepTheirEdges) {
  struct Segment {
    float x0, y0, x1, y1;
  };
  const Segment segments[] = {{40, 15, 40, 45},     {40, 35, 40, 65},   {40.5f, 58, 40.5f, 95},
                              {20, 50, 75, 62},     {100, 20, 150, 90}, {150.3f, 20.6f, 103, 92},
                              {170, 30, 170, 30.5f}};
  constexpr float kHalf = 7;
  constexpr float kAlpha = 0.5f;
  begin();
  canvas_->begin_path();
  for (const Segment& g : segments) {
    canvas_->move_to(g.x0, g.y0);
    canvas_->line_to(g.x1, g.y1);
  }
  canvas_->stroke(Paint::solid(Color{1, 1, 1, kAlpha}).with_width(2 * kHalf).with_cap(LineCap::Round));
  Image image = finish();
  // Distances from the pixel's centre to the nearest and the second nearest segment.
  const auto distances = [&](float px, float py) {
    float first = INFINITY, second = INFINITY;
    for (const Segment& g : segments) {
      const float dx = g.x1 - g.x0, dy = g.y1 - g.y0;
      const float t = std::clamp(((px - g.x0) * dx + (py - g.y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
      const float d = std::hypot(px - g.x0 - t * dx, py - g.y0 - t * dy);
      second = std::min(second, std::max(first, d));
      first = std::min(first, d);
    }
    return std::pair{first, second};
  };
  const int full = static_cast<int>(std::lround(255 * kAlpha));
  int inside = 0, edges = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto [d, next] = distances(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const int r = image.at(x, y).r;
      ASSERT_LE(r, full + 1) << "blended twice at (" << x << ", " << y << ")";
      if (d <= kHalf - 1) {
        ++inside;
        ASSERT_GE(r, full - 1) << "not covered inside at (" << x << ", " << y << ")";
      } else if (d >= kHalf + 1) {
        ASSERT_EQ(r, 0) << "drawn outside at (" << x << ", " << y << ")";
      } else if (d <= kHalf - 0.3f && next >= kHalf + 1.5f) {
        // An edge pixel of one segment alone: most of it is covered.
        ++edges;
        ASSERT_GE(r, full / 2) << "edge pixel missing at (" << x << ", " << y << ")";
      }
    }
  EXPECT_GT(inside, 2000);
  EXPECT_GT(edges, 150);
}

TEST_F(GlCanvasTest, CapsAndMiterJoins) {
  begin();
  canvas_->begin_path();
  canvas_->move_to(40, 30);
  canvas_->line_to(100, 30);
  canvas_->stroke(Paint::solid(Color{1, 1, 1, 1}).with_width(10).with_cap(LineCap::Round));
  canvas_->begin_path();
  canvas_->move_to(40, 60);
  canvas_->line_to(100, 60);
  canvas_->stroke(Paint::solid(Color{1, 1, 1, 1}).with_width(10));  // butt
  // A right angle: the miter fills the outer corner square.
  canvas_->begin_path();
  canvas_->move_to(130, 100);
  canvas_->line_to(170, 100);
  canvas_->line_to(170, 60);
  canvas_->stroke(Paint::solid(Color{1, 1, 1, 1}).with_width(10));
  Image image = finish();
  EXPECT_TRUE(near(image.at(37, 30), 255, 255, 255)) << "round cap beyond the start";
  EXPECT_TRUE(near(image.at(103, 30), 255, 255, 255)) << "round cap beyond the end";
  EXPECT_TRUE(near(image.at(37, 27), 255, 255, 255)) << "inside the cap's half disc";
  // The centre of this pixel is 6.4 from the end point (40, 30), beyond the cap's radius of 5,
  // while a square cap would cover it. Pixel (37, 27) is 3.5 away and so inside.
  EXPECT_TRUE(near(image.at(35, 25), 0, 0, 0)) << "the cap is round, not square";
  EXPECT_TRUE(near(image.at(37, 60), 0, 0, 0)) << "butt cap ends at the point";
  EXPECT_TRUE(near(image.at(103, 60), 0, 0, 0));
  EXPECT_TRUE(near(image.at(70, 60), 255, 255, 255));
  // The miter reaches out to (175, 105). A bevel would cut the corner along x + y = 275 and leave
  // this pixel, at 173.5 + 103.5 = 277, black.
  EXPECT_TRUE(near(image.at(173, 103), 255, 255, 255)) << "miter corner";
}

TEST_F(GlCanvasTest, TranslationMovesLaterDrawing) {
  begin();
  canvas_->translate(100, 60);  // origin at the centre, as the shell sets it
  canvas_->begin_path();
  canvas_->rect(-10, -10, 20, 20);
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  // Takes back the move above, so the transform ends as it began.
  canvas_->translate(-100, -60);
  Image image = finish();
  EXPECT_TRUE(near(image.at(100, 60), 255, 255, 255));
  // Without the translation the rectangle would cover x and y from 0 to 10, and this pixel would
  // be white.
  EXPECT_TRUE(near(image.at(5, 5), 0, 0, 0));
}

TEST_F(GlCanvasTest, TextDrawsInItsColourInsideItsBox) {
  auto font = canvas_->register_font(font::inter_bold());
  ASSERT_TRUE(font.ok()) << font.error().message();
  const TextStyle style{*font, 32, Align::Center};
  const float width = canvas_->measure_text("HUD", style);
  ASSERT_GT(width, 40.0f);
  begin();
  canvas_->fill_text(100, 40, "HUD", Paint::solid(Color{1, 0.8f, 0, 1}), style);
  Image image = finish();
  int inside = 0, outside = 0;
  // The style centres the line on x = 100, so half the measured width lies on each side. One pixel
  // more on either side leaves room for smoothed edges.
  const int x0 = static_cast<int>(100 - width / 2) - 1, x1 = static_cast<int>(100 + width / 2) + 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto p = image.at(x, y);
      // Skips the background and the faintest edge pixels, where rounding would drown the colour
      // ratio.
      if (p.r < 20) continue;
      // Over black, coverage scales all channels alike, so green stays 0.8 of red on half-covered
      // edge pixels too. A pixel with red 100 must have green near 80.
      EXPECT_TRUE(near(p, p.r, p.r * 0.8, 0, 3)) << "text colour at " << x << ", " << y;
      const bool in_box = x >= x0 && x <= x1 && y >= 40 && y <= 40 + 32;
      (in_box ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 200) << "the letters have solid pixels";
  EXPECT_EQ(outside, 0) << "text drawn outside its box";
}

// A layer at half the pixels per side: its drawing comes out scaled up (soft at its edges) where it was
// drawn, hides what came before it, and what follows it stays sharp at the window's pixels.
TEST_F(GlCanvasTest, AScaledLayerIsScaledUpUnderSharpDrawing) {
  begin();  // hidden by the layer
  canvas_->begin_layer(0.5f);
  EXPECT_EQ(canvas_->layer_scale(), 0.5f);
  canvas_->begin_path();
  canvas_->rect(0, 0, kWidth, kHeight);
  canvas_->fill(Paint::solid(Color{1, 0, 0, 1}));
  canvas_->translate(100, 60);  // translations inside a layer are window pixels too
  canvas_->begin_path();
  canvas_->rect(-20, -20, 40, 40);
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  canvas_->end_layer();
  EXPECT_EQ(canvas_->layer_scale(), 1.0f);
  canvas_->begin_path();
  canvas_->rect(150, 10, 10, 10);
  canvas_->fill(Paint::solid(Color{0, 0, 1, 1}));
  Image image = finish();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(near(image.at(100, 60), 255, 255, 255)) << "the layer's square, back at the window's centre";
  EXPECT_TRUE(near(image.at(83, 43), 255, 255, 255));
  EXPECT_TRUE(near(image.at(76, 60), 255, 0, 0)) << "left of the square";
  EXPECT_TRUE(near(image.at(124, 60), 255, 0, 0)) << "right of the square";
  EXPECT_TRUE(near(image.at(5, 5), 255, 0, 0)) << "the layer hides the black under it";
  EXPECT_TRUE(near(image.at(199, 119), 255, 0, 0)) << "and reaches the far corner";
  // Scaled up with filtering: between the two colours at the square's edge, not one or the other.
  EXPECT_GT(image.at(80, 60).g, 30);
  EXPECT_LT(image.at(80, 60).g, 225);
  // Drawn after the layer, at the window's pixels: edges on whole pixels stay sharp.
  EXPECT_TRUE(near(image.at(150, 10), 0, 0, 255));
  EXPECT_TRUE(near(image.at(159, 19), 0, 0, 255));
  EXPECT_TRUE(near(image.at(149, 10), 255, 0, 0));
  EXPECT_TRUE(near(image.at(160, 19), 255, 0, 0));
  EXPECT_GT(canvas_->memory().layer_target, 0u);

  // The state left is as without a layer; the next frame without one draws as usual.
  GLint value = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  begin();
  EXPECT_TRUE(near(finish().at(100, 60), 0, 0, 0));
}

TEST_F(GlCanvasTest, AVeilOverAScaledLayerBlendsAsOverTheWindow) {
  canvas_->begin_frame(kWidth, kHeight);
  canvas_->begin_layer(0.5f);
  canvas_->begin_path();
  canvas_->rect(0, 0, kWidth, kHeight);
  canvas_->fill(Paint::solid(Color{1, 0, 0, 1}));
  canvas_->end_layer();
  canvas_->begin_path();
  canvas_->rect(0, 0, kWidth, kHeight);
  canvas_->fill(Paint::solid(Color{0, 0, 1, 0.5f}));
  Image image = finish();
  EXPECT_TRUE(near(image.at(0, 0), 128, 0, 128));
  EXPECT_TRUE(near(image.at(100, 60), 128, 0, 128));
  EXPECT_TRUE(near(image.at(kWidth - 1, kHeight - 1), 128, 0, 128));
}

TEST_F(GlCanvasTest, AResizedFrameIsDrawnAtTheNewSize) {
  begin();
  // Only the completed frame at the first size matters here, so the image is dropped.
  finish();
  canvas_->begin_frame(50, 30);
  canvas_->begin_path();
  canvas_->rect(0, 0, 50, 30);
  canvas_->fill(Paint::solid(Color{0, 0, 1, 1}));
  Image image = finish();
  ASSERT_EQ(image.width, 50);
  ASSERT_EQ(image.height, 30);
  EXPECT_TRUE(near(image.at(49, 29), 0, 0, 255));
}

// The canvas as the game makes it: one sample per pixel, edges smoothed by fringes.
TEST(GlCanvasEdges, AreAntiAliasedAtOneSamplePerPixel) {
  testing::GlTestContext context;
  ASSERT_TRUE(context.ok()) << context.error();
  auto made = GlCanvas::create();
  ASSERT_TRUE(made.ok()) << made.error().message();
  GlCanvas& canvas = **made;
  // Made with default options, so this pins the default sample count. With more samples the edges
  // below could be smooth without any fringe.
  EXPECT_EQ(canvas.samples(), 1);
  canvas.begin_frame(kWidth, kHeight);
  canvas.begin_path();
  canvas.rect(0, 0, kWidth, kHeight);
  canvas.fill(Paint::solid(kBlack));
  const Paint white = Paint::solid(Color{1, 1, 1, 1});
  canvas.begin_path();
  canvas.move_to(10, 10);
  canvas.line_to(90, 110);
  canvas.line_to(10, 110);
  canvas.close_path();
  canvas.fill(white);  // a polygon
  canvas.begin_path();
  canvas.circle(140, 40, 25.3f);
  canvas.fill(white);  // a disc
  canvas.begin_path();
  canvas.move_to(110, 80);
  canvas.line_to(190, 110);
  canvas.stroke(white.with_width(6));  // a stroke
  canvas.end_frame();
  Image image = canvas.read_pixels();
  auto partial_in = [&](int x0, int y0, int x1, int y1) {
    int partial = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y) {
        const int r = image.at(x, y).r;
        // Values from 21 to 234 count as partly covered, which leaves out solid, clear and nearly
        // solid or clear pixels.
        partial += r > 20 && r < 235;
      }
    return partial;
  };
  EXPECT_GT(partial_in(10, 10, 95, 110), 60) << "the polygon's slanted edge";
  EXPECT_GT(partial_in(110, 10, 170, 70), 60) << "the disc's edge";
  EXPECT_GT(partial_in(105, 75, 195, 115), 60) << "the stroke's edges";
  // Inside stays solid and outside stays clear.
  EXPECT_TRUE(near(image.at(20, 100), 255, 255, 255));
  EXPECT_TRUE(near(image.at(140, 40), 255, 255, 255));
  EXPECT_TRUE(near(image.at(150, 95), 255, 255, 255));
  EXPECT_TRUE(near(image.at(80, 20), 0, 0, 0));
  EXPECT_TRUE(near(image.at(140, 70), 0, 0, 0));
  EXPECT_TRUE(near(image.at(150, 80), 0, 0, 0));
  // A disc blends its edge once: the fringe's coverage sums to the disc's area.
  double coverage = 0;
  for (int x = 110; x < 170; ++x)
    for (int y = 10; y < 70; ++y) coverage += image.at(x, y).r / 255.0;
  // The area is pi * 25.3 * 25.3, about 2011. The margin is the circumference times 0.1, about 16,
  // which amounts to an error of a tenth of a pixel in the radius.
  EXPECT_NEAR(coverage, 3.14159 * 25.3 * 25.3, 3.14159 * 25.3 * 2 * 0.1);
}

TEST_F(GlCanvasTest, LeavesTheGlStateItDocuments) {
  auto font = canvas_->register_font(font::inter_bold());
  ASSERT_TRUE(font.ok());
  begin();
  canvas_->fill_text(10, 10, "GL", Paint::solid(Color{1, 1, 1, 1}), TextStyle{*font, 20, Align::Left});
  canvas_->begin_path();
  canvas_->circle(50, 50, 20);
  canvas_->circle(60, 50, 20);
  // Text, two overlapping translucent discs with a gradient and a lone solid disc need different
  // GL state, so the checks below follow a frame that had to change a good part of it.
  canvas_->fill(Paint::radial(50, 50, 0, 20, Color{1, 0, 0, 0.5f}, Color{0, 0, 1, 0.5f}));
  canvas_->begin_path();
  canvas_->circle(150, 50, 10);  // a point sprite
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  canvas_->end_frame();
  canvas_->read_pixels();

  // No expected value below is -1, so a first query that wrote nothing would fail instead of
  // passing by chance.
  GLint value = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
  EXPECT_EQ(value, 0);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
  EXPECT_EQ(value, GL_TEXTURE0);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The viewport is the one entry that is not a GL default: it keeps the size of the last frame.
  // Only width and height are checked, not the origin.
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_PROGRAM_POINT_SIZE));
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
  // These are GL's initial values, 4 for alignment and 0 for row length. Other texture uploads or
  // reads in the same context would misplace their rows if a changed value were left behind.
  for (GLenum name : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) {
    glGetIntegerv(name, &value);
    EXPECT_EQ(value, 4);
  }
  for (GLenum name : {GL_PACK_ROW_LENGTH, GL_UNPACK_ROW_LENGTH}) {
    glGetIntegerv(name, &value);
    EXPECT_EQ(value, 0);
  }
}

// Needs a thread without a current context, so it does not use the fixture. GlTestContext deletes
// its context when it goes, which keeps this true after other tests have run.
TEST(GlCanvasCreate, FailsCleanlyWithoutAContext) {
  auto made = GlCanvas::create();
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "no current OpenGL context");
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

TEST_F(GlCanvasTest, ASizeBeyondTheDriverSkipsTheFrameAndTheNextOneDraws) {
  // 1 << 20 is 1048576 pixels wide. The drawing calls that follow must still be harmless, because
  // a caller is not told that the frame is skipped.
  canvas_->begin_frame(1 << 20, 10);
  canvas_->begin_path();
  canvas_->rect(0, 0, 10, 10);
  canvas_->fill(Paint::solid(Color{1, 1, 1, 1}));
  canvas_->end_frame();
  // Reading the error also clears it, so the check in TearDown speaks for the second frame alone.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  begin();
  Image image = finish();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_TRUE(near(image.at(10, 10), 0, 0, 0));
}

}  // namespace
}  // namespace canvas

namespace canvas {
namespace {

// The frame reaches the window whether the window is multisampled or not.
TEST(GlCanvasPresent, CopiesTheFrameIntoPlainAndMultisampledWindows) {
  for (int window_samples : {0, 4}) {
    testing::GlTestContext context(window_samples);
    if (!context.ok()) {
      // A plain window is required, and a multisampled one is optional: failing to get it ends
      // only that round.
      ASSERT_NE(window_samples, 0) << context.error();
      continue;  // no multisampled window on this display
    }
    GLint sample_buffers = -1;
    // The samples asked for are only a request, so the driver is asked what the window really has.
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sample_buffers);
    auto made = GlCanvas::create(GlCanvasOptions{4, true});
    ASSERT_TRUE(made.ok()) << made.error().message();
    GlCanvas& canvas = **made;
    EXPECT_FALSE(canvas.draws_into_window()) << "multisampled: drawn offscreen and copied";
    canvas.begin_frame(64, 64);
    canvas.begin_path();
    canvas.rect(0, 0, 64, 64);
    canvas.fill(Paint::solid(Color{0, 1, 0, 1}));
    canvas.end_frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "window sample buffers " << sample_buffers;
    // glReadPixels on a multisampled framebuffer is a GL error, so the window itself is read only
    // when it is plain. read_pixels is checked in both cases.
    if (sample_buffers == 0) {
      std::uint8_t pixel[4] = {};
      glReadBuffer(GL_BACK);
      glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      EXPECT_EQ(pixel[1], 255) << "the frame is in the window's back buffer";
    }
    EXPECT_TRUE(near(canvas.read_pixels().at(10, 10), 0, 255, 0));
  }
}

// A plain window with a depth and a stencil buffer: the canvas draws straight into its back buffer,
// claims and stencil included, and reads the frame back from there.
TEST(GlCanvasPresent, DrawsStraightIntoAWindowWithDepthAndStencil) {
  testing::GlTestContext context(0, true);
  ASSERT_TRUE(context.ok()) << context.error();
  // One sample and present on, with the window's own depth and stencil buffers, is the combination
  // that lets the canvas skip its offscreen target.
  auto made = GlCanvas::create(GlCanvasOptions{1, true});
  ASSERT_TRUE(made.ok()) << made.error().message();
  GlCanvas& canvas = **made;
  EXPECT_TRUE(canvas.draws_into_window());
  for (int frame = 0; frame < 2; ++frame) {  // the second frame finds the buffers as the first left them
    canvas.begin_frame(64, 64);
    canvas.begin_path();
    canvas.rect(0, 0, 64, 64);
    canvas.fill(Paint::solid(kBlack));
    canvas.begin_path();
    canvas.circle(20, 32, 12);
    canvas.circle(36, 32, 12);  // overlaps the first: blended once
    canvas.fill(Paint::solid(Color{0, 1, 0, 0.5f}));
    canvas.begin_path();
    canvas.move_to(48, 4);
    canvas.line_to(60, 60);
    canvas.line_to(48, 60);
    canvas.line_to(60, 4);  // crosses itself: blended once
    canvas.stroke(Paint::solid(Color{1, 0, 0, 0.5f}).with_width(4));
    canvas.begin_path();
    canvas.move_to(4, 4);
    canvas.line_to(24, 4);
    canvas.line_to(24, 14);
    canvas.line_to(14, 14);
    canvas.line_to(14, 9);
    canvas.line_to(4, 9);
    canvas.close_path();  // concave: the stencil counts its winding
    canvas.fill(Paint::solid(Color{0, 0, 1, 1}));
    canvas.end_frame();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::uint8_t pixel[4] = {};
    glReadBuffer(GL_BACK);
    // glReadPixels counts rows from the bottom: row 31 of 64 is row 64 - 1 - 31 = 32 from the top,
    // the same pixel as image.at(28, 32) below. It is 8 from both disc centres, so in the overlap.
    glReadPixels(28, 31, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[1], 128, 3) << "the frame is in the window's back buffer, the overlap blended once";
    const Image image = canvas.read_pixels();
    ASSERT_EQ(image.width, 64);
    EXPECT_TRUE(near(image.at(28, 32), 0, 128, 0));
    EXPECT_TRUE(near(image.at(20, 32), 0, 128, 0));
    // The strokes from (48, 4) to (60, 60) and from (48, 60) to (60, 4) meet at (54, 32). A second
    // blend would read 191.
    EXPECT_TRUE(near(image.at(54, 32), 128, 0, 0)) << "where the stroke crosses itself";
    EXPECT_TRUE(near(image.at(8, 6), 0, 0, 255));
    EXPECT_TRUE(near(image.at(20, 12), 0, 0, 255));
    EXPECT_TRUE(near(image.at(8, 12), 0, 0, 0)) << "the notch stays empty";
    // Comes after the reads because a swap leaves the contents of the back buffer undefined.
    SDL_GL_SwapWindow(context.window());
  }
}

}  // namespace
}  // namespace canvas
