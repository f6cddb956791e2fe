// game::draw_warm_up: a frame of play with one of everything, drawn once at start-up and never shown.
//
// A software OpenGL driver (Mesa's llvmpipe) compiles a shader for each combination of program and
// drawing state the first time it is drawn: a first frame of play costs it 150 to 200 ms, which would
// freeze the frame where the player starts a run. Drawn behind the title screen, before its first frame,
// that cost moves to start-up. On a GPU it costs one frame's drawing.
//
//   window.begin_frame();
//   game::draw_warm_up(game, canvas, {w, h});
//   ...end the canvas frame without showing it...
//
// Reads the game (its ground, clocks and settings), never changes it. Main thread only.
#pragma once

#include "canvas/canvas.h"
#include "game/game.h"
#include "game/vec2.h"

namespace game {

void draw_warm_up(const Game& game, canvas::Canvas& canvas, Vec2 window);

}  // namespace game
