// The HUD: what is drawn over the playfield while a run is on screen.
//
// Score, best, lives, points to the next life, power pips, multiplier; the four play-style meters with
// the routes they unlock (COMBAT, GRAZING -> WIRE, KILLING -> RUSH, HOLDING FIRE -> BRIDGE); the current
// section and the predicted next song; the title card; the narration line; a small mixer of the music's
// layer levels; and, once a run has ended, the end-of-run screen (title, play style, score, high scores,
// phases and routes played, name entry).
//
//   hud::load_font(canvas);                        // once, when the window's canvas is made
//   hud::render(canvas, {480, 360}, scale, state);  // every frame of a run
//
// Layout: 960 x 720 design units; the canvas origin is the playfield centre and every position, size
// and font size is multiplied by `scale`. Only fills and text are issued, batched by look (all life
// discs in one fill, all mixer bars in one fill).
// Thread-safety: main thread only (it draws).
#pragma once

#include <array>

#include "canvas/canvas.h"
#include "hud/draw.h"
#include "hud/font.h"
#include "hud/state.h"

namespace hud {

// The HUD's two top panels, in the centred design space: the score, the meters and the section at the
// left; best, lives, the next life and power at the right. Whatever the playfield draws there is under
// their text: the playfield keeps the boss's bars out of them, and the HUD backs a panel with a dark
// plate while the boss is under it (State::panel_backing).
inline constexpr std::size_t kPanelCount = 2;
const std::array<Rect, kPanelCount>& panels();

// Draws the HUD, and the end-of-run screen over it when the phase is GameOver or RunComplete (the title
// card is left out then).
// `half` is half the HUD's size in design units: (480, 360) over the playfield; a narrower width (a tall
// window, see `layout_for`) sets the left and right panels at its edges. The end screen stays centred.
void render(canvas::Canvas& canvas, Point half, float scale, const State& state);

// How the HUD fits a window of `width` x `height` pixels: its scale grows with the window's smaller side
// (never below the playfield's), and its width in design units is what the window holds, at most the
// playfield's 960. A 960 x 720 window gives scale 1 and (480, 360); a 720 x 1280 one scale 1 and (360, 360).
struct Fit {
  float scale = 1;
  Point half{480, 360};
};
Fit layout_for(float width, float height);

// The end-of-run screen alone (render calls it); drawn over the HUD. `half` is (480, 360).
void render_end_screen(canvas::Canvas& canvas, Point half, float scale, const State& state);

// The line under a play-style name on the end screen, e.g. "RUSHER" ->
// "Every warning was right. You were never here to visit."
std::string_view style_line(std::string_view style);

}  // namespace hud
