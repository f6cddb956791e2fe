/*
 * Scatters decorations over the ground from hashed numbers and paints them in batches. draw_ground
 * walks the visible rows from the top, finds the mark of each row and lets add_row append that
 * row's shapes to shared paths. When the mark changes, and once more at the end, paint_batch draws
 * what has gathered. A cell's shapes depend on its row, column and mark alone, so they look the
 * same in every frame while scroll moves them. The paths must be cleared between batches, or
 * shapes would be painted twice.
 */
#include "game/render/ground_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "game/render/shapes.h"
#include "hud/draw.h"

namespace game::draw {

namespace {

constexpr int kBuckets = 3;
constexpr int kLevels = 8;  // nesting levels 0 to 7
constexpr int kRowsOnScreen = 5;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The paths of one batch. Kept between frames only for their capacity: every frame clears them.
struct BatchPaths {
  std::array<canvas::Path, kBuckets> fills;
  // Split by level as well as bucket because each level is stroked with its own alpha.
  std::array<std::array<canvas::Path, kLevels>, kBuckets> outlines;
  std::array<canvas::Path, kBuckets> grids;

  void clear() {
    for (int b = 0; b < kBuckets; ++b) {
      fills[b].clear();
      grids[b].clear();
      for (auto& p : outlines[b]) p.clear();
    }
  }
};

// Appends one closed pentagon, its corners a fifth of a turn apart, without clearing the path, so
// many can share a single fill or stroke.
void pentagon(canvas::Path& path, float x, float y, float radius, float angle, float s) {
  for (int i = 0; i < 5; ++i) {
    const float a = angle + static_cast<float>(i) * 0.2f * kTwoPi;
    const float px = (x + radius * std::cos(a)) * s;
    const float py = (y + radius * std::sin(a)) * s;
    if (i == 0) {
      path.move_to(px, py);
    } else {
      path.line_to(px, py);
    }
  }
  path.close();
}

// Tries one decoration per column, so a row adds at most kColumns of them.
void add_row(BatchPaths& paths, const Mark& mark, std::int32_t row, float scroll, float s) {
  for (int c = 0; c < kColumns; ++c) {
    // Unsigned arithmetic makes the wrap-around well defined, also for negative rows. Scroll must
    // stay out of the seed, or the decorations would change as they move.
    const std::uint32_t seed =
        static_cast<std::uint32_t>(row) * 0x85EBCA6Bu + static_cast<std::uint32_t>(c) * 0x9E3779B9u;
    float u[7];
    for (std::uint32_t k = 0; k < 7; ++k) u[k] = unit(pcg(seed + k * 0x27D4EB2Fu));
    // A density of 0.3 keeps the cells whose u[0] is below 0.3. The negated test also skips the
    // cell when density is NaN.
    if (!(mark.density > u[0])) continue;

    // Starts at the cell's centre, with x counted from the playfield's left edge at -480, then
    // shifts it by up to 62.5 units each way.
    const float x = (static_cast<float>(c) + 0.5f) * kCellSize - 480.0f + (u[1] - 0.5f) * 125.0f;
    const float y = (static_cast<float>(row) + 0.5f) * kCellSize + scroll + (u[2] - 0.5f) * 125.0f;
    const float size = (0.22f + 0.3f * u[3]) * kCellSize * mark.scale;
    // A u[4] of 0.6 gives floor(2.4) + 3 = 5. The cap at 7 keeps m a valid index into the
    // outlines.
    const int m = std::min(static_cast<int>(std::floor(4.0f * u[4])) + 3, 7);
    const float angle = u[5] * kTwoPi;
    const int b = std::min(static_cast<int>(std::floor(3.0f * u[6])), 2);
    const float fm = static_cast<float>(m);

    switch (mark.kind) {
      case Decoration::WobblyRings:
        wobbly_polygon(paths.fills[b], x, y, size, 16, angle, 0.1f, s);
        // Ring 0 has full size and each further one is smaller and turned a bit more. With m = 5
        // the innermost has 1 - 0.72 * 4 / 5 = 0.424 of the size.
        for (int j = 0; j < m; ++j) {
          const float fj = static_cast<float>(j);
          wobbly_polygon(paths.outlines[b][j], x, y, size * (1.0f - 0.72f * fj / fm), 16, angle + 0.28f * fj,
                         0.1f, s);
        }
        break;
      case Decoration::Pentagons:
        pentagon(paths.fills[b], x, y, size, angle, s);
        for (int j = 0; j < m; ++j) {
          const float fj = static_cast<float>(j);
          pentagon(paths.outlines[b][j], x, y, size * (1.0f - 0.62f * fj / fm), angle + 0.62f * fj, s);
        }
        break;
      case Decoration::GriddedSquares: {
        const float h = 1.2f * size;
        paths.fills[b].rect((x - h) * s, (y - h) * s, 2 * h * s, 2 * h * s);
        // A square has one border, filed under level m, so squares with a finer grid also get a
        // brighter border. Their angle is not used.
        paths.outlines[b][m].rect((x - h) * s, (y - h) * s, 2 * h * s, 2 * h * s);
        canvas::Path& grid = paths.grids[b];
        // Runs to m inclusive because m cells need m + 1 lines. With m = 4, t takes -h, -h/2, 0,
        // h/2 and h.
        for (int i = 0; i <= m; ++i) {
          const float t = -h + 2.0f * h * static_cast<float>(i) / fm;
          grid.move_to((x + t) * s, (y - h) * s);
          grid.line_to((x + t) * s, (y + h) * s);
          grid.move_to((x - h) * s, (y + t) * s);
          grid.line_to((x + h) * s, (y + t) * s);
        }
        break;
      }
    }
  }
}

void paint_batch(canvas::Canvas& canvas, const BatchPaths& paths, const Mark& mark, float heat, float s) {
  const float R = mark.r, G = mark.g, B = mark.b;
  const hud::Rgba fills[kBuckets] = {
      {30 * R, 26 * G, 63 * B, 90}, {23 * R, 40 * G, 63 * B, 90}, {46 * R, 26 * G, 56 * B, 90}};
  const hud::Rgba lines[kBuckets] = {
      {92 * R, 78 * G, 190 * B}, {70 * R, 120 * G, 190 * B}, {140 * R, 80 * G, 170 * B}};
  const float outline_width = mark.kind == Decoration::WobblyRings ? 1.4f
                              : mark.kind == Decoration::Pentagons ? 1.7f
                                                                   : 1.2f;

  // The fills of all buckets come before the first stroke, so no fill covers an outline of the
  // same batch.
  for (int b = 0; b < kBuckets; ++b) {
    if (!paths.fills[b].empty()) canvas.fill(paths.fills[b], canvas::Paint::solid(fills[b].color()));
  }
  // At heat 0 level 0 gets 34; at heat 1 level 7 gets 34 + 30 + 98 = 162.
  auto alpha = [heat](int j) {
    return std::min(34.0f + 30.0f * heat + 14.0f * static_cast<float>(j), 255.0f);
  };
  for (int b = 0; b < kBuckets; ++b) {
    for (int j = 0; j < kLevels; ++j) {
      if (paths.outlines[b][j].empty()) continue;
      canvas.stroke(
          paths.outlines[b][j],
          canvas::Paint::solid(lines[b].with_alpha(alpha(j)).color()).with_width(outline_width * s));
    }
    // The grid continues the level count after the last outline level.
    if (!paths.grids[b].empty()) {
      canvas.stroke(paths.grids[b],
                    canvas::Paint::solid(lines[b].with_alpha(alpha(kLevels)).color()).with_width(2.2f * s));
    }
  }
}

}  // namespace

// Searching from the back makes the last matching mark win. The result points into the caller's
// marks and is valid only as long as they are.
const Mark* mark_for_row(std::span<const Mark> marks, std::int32_t row) {
  for (auto it = marks.rbegin(); it != marks.rend(); ++it)
    if (it->row > row) return &*it;
  return nullptr;
}

void draw_ground(canvas::Canvas& canvas, float scroll, float heat, std::span<const Mark> marks, float s) {
  thread_local BatchPaths paths;
  const std::int32_t first = top_row(scroll);
  const Mark* batch_mark = nullptr;
  paths.clear();
  for (int i = 0; i < kRowsOnScreen; ++i) {
    // Row numbers past the 32-bit range would wrap; the ground simply ends there.
    if (first > INT32_MAX - i) break;
    const std::int32_t row = first + i;
    const Mark* mark = mark_for_row(marks, row);
    // Marks are compared by address. Rows with marks A, A, null, B, B give two batches, the first
    // painted on reaching the bare row. Painting has to come before the clear.
    if (mark != batch_mark) {
      if (batch_mark) paint_batch(canvas, paths, *batch_mark, heat, s);
      paths.clear();
      batch_mark = mark;
    }
    if (mark) add_row(paths, *mark, row, scroll, s);
  }
  // No later row follows to trigger the last batch, so it is painted here.
  if (batch_mark) paint_batch(canvas, paths, *batch_mark, heat, s);
}

}  // namespace game::draw
