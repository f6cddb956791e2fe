// The playfield's layers, back to front, each drawn from plain values so that it can be drawn and tested
// on its own. render.h puts them together from the game record.
//
// Units: design units (960 x 720, origin at the playfield centre, y down), multiplied by the scale s;
// colours on the 0..255 scale. Every function batches its objects by look: the number of fills and
// strokes depends on how many looks are on screen, never on how many objects.
#pragma once

#include <array>
#include <span>

#include "canvas/canvas.h"
#include "game/actors.h"
#include "game/vec2.h"
#include "hud/draw.h"

namespace game::draw {

// The beat as the playfield sees it: pulse = (1 - frac(beat))^2, 1 on each beat and fading to 0.
float pulse_of(float beat);

// The scale of the 960 x 720 playfield in a window: min(width / 960, height / 720).
float playfield_scale(Vec2 window);

// ---- Background (unshaken) -----------------------------------------------------------------------------

struct Backdrop {
  Vec2 window;                         // pixels
  float scale = 1;                     // s
  std::array<float, 3> tint{1, 1, 1};  // ground tint factors
  float heat = 0;                      // 0 to 1
  float level = 0;                     // first master level of the music
  float scroll = 0;                    // ground scroll distance
  float beat = 0;                      // current beat
};

// The window backdrop, the playfield gradient and the road.
void draw_backdrop(canvas::Canvas& canvas, const Backdrop& b);
// The dust streaks, scrolling with the ground.
void draw_dust(canvas::Canvas& canvas, float scroll, float scale);
// Up to four beat lines falling over four beats (bar lines brighter and wider).
void draw_beat_lines(canvas::Canvas& canvas, const Backdrop& b);
// The vignette over the whole window, drawn after the actors.
void draw_vignette(canvas::Canvas& canvas, Vec2 window);

// ---- Actors (shaken) -------------------------------------------------------------------------------------

// Rings whose age is not negative, grouped by their alpha.
void draw_rings(canvas::Canvas& canvas, std::span<const Ring> rings, float scale);
// Discs of radius 3; one fill per colour and alpha (alpha in sixths of the life of 0.45 s).
void draw_particles(canvas::Canvas& canvas, std::span<const Particle> particles, float scale);
// Four passes by grade (level 0 to 3): a glow stroke for charged grades, then the core stroke.
void draw_shots(canvas::Canvas& canvas, std::span<const Bullet> shots, float scale);
// Three passes by look (grazed, homing, plain): an outer and an inner fill each.
void draw_enemy_bullets(canvas::Canvas& canvas, std::span<const EnemyBullet> bullets, float scale);
// One pass per kind 0 to 3: rim, body and highlight fills. `wobble` = 0.25 heat + act extra.
void draw_enemies(canvas::Canvas& canvas, std::span<const Enemy> enemies, float wobble, float scale);

// The extra wobble of the enemies by act: 0, 0.06, then 0.09.
float act_wobble(std::uint32_t act);

struct BossLook {
  BossState state = BossState::None;
  Vec2 pos;
  float hp = 0, hp_max = 1;
  float flash = 0;  // seconds of hit flash left
  float exit = 0;   // seconds since it started leaving or dying
  float idle = 0;   // seconds since it was last hit; it leaves at 20
  float spin = 0;   // the game's spin clock
  float pulse = 0;
  bool calm = false;  // REDUCE FLASHING: no white flash on a hit
};

// Glow, body, rage rings (1 to 3 by remaining health) and, while fighting, the health and patience bars.
// The bars sit above the boss, slid towards the middle of the playfield as far as it takes to keep them
// out of the rectangles in `keep_clear` (the HUD's panels), so they never run under the HUD's text.
void draw_boss(canvas::Canvas& canvas, const BossLook& boss, float scale,
               std::span<const hud::Rect> keep_clear = {});

// How far the boss's look reaches from its centre (its glow at the top of a beat), design units.
inline constexpr float kBossReach = 106.0f;

// How much of the boss is under a rectangle, 0 to 1: 0 while its reach stays more than `fade` units away,
// rising to 1 as the reach comes to touch the rectangle. 0 when there is no boss.
float boss_cover(const BossLook& boss, const hud::Rect& area, float fade = 24.0f);

struct ShipLook {
  Vec2 pos;
  bool gone = false;       // the run was lost: no ship
  float invulnerable = 0;  // seconds left; the ship blinks at 6 Hz meanwhile (2 Hz when calm)
  float charge = 0;        // seconds since Fire was last held (power levels at 0.9, 2.0, 3.4)
  float focus = 0;         // 0 to 1
  float graze_flash = 0;   // seconds left of 0.2
  float spin = 0;
  float pulse = 0;
  bool calm = false;  // REDUCE FLASHING: the protection blink slows to 2 Hz
};

// Whether the ship shows this frame (not gone, not in a blink).
bool ship_visible(const ShipLook& ship);
// Glow, power rings, body, focus hitbox and graze flash.
void draw_ship(canvas::Canvas& canvas, const ShipLook& ship, float scale);

}  // namespace game::draw
