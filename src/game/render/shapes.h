// Bodies and glows: the three shape operations the playfield draws its actors with.
//
// Coordinates are design units with the origin at the playfield centre; every coordinate and radius is
// multiplied by the scale s on the way into the path. Angles in radians.
#pragma once

#include "canvas/canvas.h"
#include "hud/draw.h"

namespace game::draw {

// A closed, rounded n-gon added to `path`: corners p_i = centre + R(1 + w sin 5θ_i)(cos θ_i, sin θ_i)
// with θ_i = angle + 2πi/n; the outline runs through the edge midpoints with each corner as the control
// point of a quadratic curve. w = 0 gives a rounded regular polygon. n >= 3.
void wobbly_polygon(canvas::Path& path, float cx, float cy, float radius, int count, float angle,
                    float wobble, float scale);

// A body: a darker rim (radius R + 2.5, colour x 0.55) under a wobbly polygon of radius R filled with a
// diagonal gradient from colour x 1.25 (lower right) to colour x 0.75 (upper left). Two fills.
void polygon_body(canvas::Canvas& canvas, float cx, float cy, float radius, int count, float angle,
                  float wobble, float scale, hud::Rgba colour);

// A soft disc of radius R: `colour` from 0.1 R out, fading to transparent at R. One fill.
void glow(canvas::Canvas& canvas, float cx, float cy, float radius, float scale, hud::Rgba colour);

// The colour with red, green and blue multiplied by k, each capped at 255; alpha unchanged.
hud::Rgba scaled(hud::Rgba colour, float k);

}  // namespace game::draw
