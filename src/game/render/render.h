// game::render: draws one whole frame of the game on the window's canvas.
//
// Back to front: window backdrop, playfield, road, ground, dust, beat lines; then, shaken, the rings,
// particles, shots, enemy bullets, enemies, boss and ship; then the vignette, the HUD (while a run is on
// screen) and the menus. The playfield may be drawn at fewer pixels and scaled up (`pixel_scale`). Everything
// is rebuilt from the game record each frame; nothing is kept.
//
//   canvas.begin_frame(w, h);          // the shell: size, origin at the window centre
//   game::render(game, canvas);        // or render(game, canvas, {w, h})
//   canvas.end_frame();
//
// The canvas origin must be the window centre (the shell translates it there); the playfield is drawn at
// scale s = min(width / 960, height / 720) around it. Draw calls are batched by look, so their number is
// bounded by the looks on screen, not by the number of objects.
// Thread-safety: main thread only; reads the game, never changes it.
#pragma once

#include "canvas/canvas.h"
#include "game/game.h"
#include "game/render/playfield.h"
#include "game/vec2.h"
#include "hud/state.h"
#include "menu/menu.h"

namespace game {

// Draws the frame for a window of `window` pixels. With a `pixel_scale` below 1 the playfield (backdrop to
// vignette) is drawn into a layer of that scale and scaled up (Canvas::begin_layer), while the HUD and the
// menus stay sharp at the window's resolution: for software renderers, which fill every pixel on the CPU.
void render(const Game& game, canvas::Canvas& canvas, Vec2 window, float pixel_scale = 1.0f);
// Draws the frame for the window size the game keeps (`game.view`).
void render(const Game& game, canvas::Canvas& canvas);

namespace draw {

// The HUD's view of the game at this pulse (see hud/state.h for the meaning of each field).
hud::State hud_state(const Game& game, float pulse);

// What the menus name: the bound keys (or the gamepad's buttons after a pad was used), the CONTROLS rows,
// the calibration.
menu::View menu_view(const Game& game);

// The boss as the playfield draws it, at this pulse.
BossLook boss_look(const Game& game, float pulse);

// Whether the HUD shows: while playing or paused, and on the settings and how-to-play screens opened
// from the pause menu.
bool hud_visible(const Game& game);

// The route the music would take next by the verse's own jump order: RUSH when fury > 0.6, else WIRE
// when risk > 0.5, else BRIDGE when fury < 0.1, else none.
std::optional<std::string> predicted_route(float fury, float risk);

// The first `count` characters (not bytes) of a UTF-8 text.
std::string_view typed_prefix(std::string_view text, std::size_t count);

}  // namespace draw
}  // namespace game
