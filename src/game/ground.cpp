/*
 * Advances the scrolling ground and changes its look with the act and the song's subtitle. Each
 * step moves the scroll, works out the target look, records a segment if that differs from the
 * newest one, then eases the tint. The hash functions keep no state, so equal inputs repeat the
 * same decorations.
 */
#include "game/ground.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "section/section.h"

namespace game {

Mark initial_mark() {
  return Mark{};
}

std::int32_t top_row(float scroll) {
  // Scroll 0 gives -1.44, floored to row -2; scroll 141 gives -2.004, so row -3.
  const double row = std::floor((-360.0f - scroll) / kCellSize);
  if (!(row == row)) return 0;  // NaN scroll: keep the arithmetic defined
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Casting a double outside the 32-bit range is undefined, so the clamp comes first.
  return static_cast<std::int32_t>(std::clamp(row, lo, hi));
}

std::uint32_t pcg(std::uint32_t v) {
  const std::uint32_t state = v * 747796405u + 2891336453u;
  const std::uint32_t word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

float unit(std::uint32_t h) {
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

namespace {

constexpr std::array<std::array<float, 3>, 3> kActPalette = {{
    {1.0f, 1.0f, 1.0f},
    {1.35f, 0.9f, 0.55f},
    {1.5f, 1.35f, 1.45f},
}};

}  // namespace

GroundTarget ground_target(std::uint32_t act, std::string_view subtitle) {
  const section::GroundLook* look = &section::traits(section::parse(subtitle)).ground;
  const std::uint32_t index = std::min<std::uint32_t>(act, 2);
  const auto& palette = kActPalette[index];
  return GroundTarget{palette[0] * look->r, palette[1] * look->g, palette[2] * look->b,
                      look->density,        look->scale,          static_cast<Decoration>(index)};
}

void update_ground(float dt, float heat, std::uint32_t act, std::string_view subtitle, Ground& ground) {
  float& distance = ground.distance;
  std::array<float, 3>& tint = ground.tint;
  std::vector<Mark>& marks = ground.marks;
  distance += 95.0f * dt * (1.0f + 0.8f * heat);

  const GroundTarget target = ground_target(act, subtitle);
  // Exact float comparison works because an unchanged act and subtitle give the same products
  // again.
  const bool changed = marks.empty() || marks.back().kind != target.kind || marks.back().r != target.r ||
                       marks.back().g != target.g || marks.back().b != target.b ||
                       marks.back().density != target.density || marks.back().scale != target.scale;
  if (changed) {
    // The scroll has already moved, and a segment covers only rows below its start number, so rows
    // on screen keep their look.
    marks.push_back(
        Mark{top_row(distance), target.r, target.g, target.b, target.density, target.scale, target.kind});
    if (marks.size() > kMaxMarks) marks.erase(marks.begin());
  }

  // A step of 1/60 s closes 1% of the gap; the cap stops very long steps from overshooting.
  const float k = std::min(0.6f * dt, 1.0f);
  const std::array<float, 3> goal = {target.r, target.g, target.b};
  for (int c = 0; c < 3; ++c) tint[c] += (goal[c] - tint[c]) * k;
}

}  // namespace game
