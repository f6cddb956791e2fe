// Drawing the ground: the hash-driven decorations of the five rows on screen, regenerated every frame.
//
// Rows that use the same segment are drawn as one batch: per colour bucket one fill, up to eight outline
// strokes (one per nesting level) and one grid stroke, so a frame costs at most 5 x 30 draw operations
// however many decorations there are.
#pragma once

#include <span>

#include "canvas/canvas.h"
#include "game/ground.h"

namespace game::draw {

// The segment that applies to row n: the newest whose start row is greater than n, or null (bare row).
const Mark* mark_for_row(std::span<const Mark> marks, std::int32_t row);

// Draws the decorations of the rows on screen at this scroll (design units), brightening the outlines
// with heat (0 to 1). Scale s as everywhere in the playfield.
void draw_ground(canvas::Canvas& canvas, float scroll, float heat, std::span<const Mark> marks, float scale);

}  // namespace game::draw
