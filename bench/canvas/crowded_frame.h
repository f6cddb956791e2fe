// A crowded frame of play, drawn through the Canvas interface the way the playfield, ground and HUD
// draw theirs: one path per look (all bullets of a look in one fill, all shots of a grade in one
// stroke), wobbly polygons of quadratic curves, gradients, and about sixty lines of shadowed text.
//
// Contents: backdrop and playfield gradients, the road, 25 ground cells with nested outlines, dust,
// beat lines, 6 rings, 300 particles, 200 shots, 600 enemy bullets, 60 enemies, a boss with glow, rings
// and health bars, the ship, the vignette, the HUD and a narration line.
#pragma once

#include "canvas/canvas.h"

namespace bench {

// Draws one frame of the scene at animation step `frame` on a canvas already sized width x height.
// The scene is laid out in the 960 x 720 design space, scaled to fit and centred like the game's. With a
// `pixel_scale` below 1 the playfield (backdrop to vignette) goes into a scaled layer as the game's RENDER
// SCALE draws it, the HUD at the window's pixels.
// With an end screen the run's results are drawn over it all: the veil, the opaque panel and its text
// (hud::render_end_screen), over the HUD drawn either at the window's pixels or into the layer behind them.
enum class EndScreen { None, OverSharpHud, HudInLayer };
void draw_crowded_frame(canvas::Canvas& c, canvas::FontId font, int width, int height, int frame,
                        float pixel_scale = 1.0f, EndScreen end_screen = EndScreen::None);

}  // namespace bench
