#include "game/render/render.h"

#include <cmath>

#include "game/render/ground_draw.h"
#include "game/render/playfield.h"
#include "hud/hud.h"

namespace game {

void render(const Game& game, canvas::Canvas& canvas) {
  render(game, canvas, game.view);
}

void render(const Game& game, canvas::Canvas& canvas, Vec2 window) {
  using namespace game::draw;
  window = {std::max(window.x, 1.0f), std::max(window.y, 1.0f)};
  const float s = playfield_scale(window);
  const float beat = game.current_beat();
  const float pulse = pulse_of(beat);

  const Backdrop backdrop{window, s, game.tint, game.heat, game.audio.master_peak(), game.distance, beat};
  draw_backdrop(canvas, backdrop);
  draw_ground(canvas, game.distance, game.heat, game.marks, s);
  draw_dust(canvas, game.distance, s);
  draw_beat_lines(canvas, backdrop);

  const float amount = game.shake * 20.0f * game.settings.screen_shake * s;
  const float dx = std::sin(37.7f * game.time) * amount;
  const float dy = std::cos(53.3f * game.time) * amount;
  const bool shaken = std::isfinite(dx) && std::isfinite(dy) && (dx != 0.0f || dy != 0.0f);
  if (shaken) canvas.translate(dx, dy);

  draw_rings(canvas, game.rings, s);
  draw_particles(canvas, game.particles, s);
  draw_shots(canvas, game.bullets, s);
  draw_enemy_bullets(canvas, game.enemy_bullets, s);
  draw_enemies(canvas, game.enemies, 0.25f * game.heat + act_wobble(game.act), s);
  const bool hud_shown = hud_visible(game);
  draw_boss(canvas, boss_look(game, pulse), s,
            hud_shown ? std::span<const hud::Rect>(hud::panels()) : std::span<const hud::Rect>());
  draw_ship(canvas,
            ShipLook{game.player, game.outcome == Outcome::GameOver, game.invulnerable, game.charge,
                     game.focus, game.graze_flash, game.spin, pulse},
            s);

  if (shaken) canvas.translate(-dx, -dy);
  draw_vignette(canvas, window);

  if (hud_shown) hud::render(canvas, {480, 360}, s, hud_state(game, pulse));
  menu::render(canvas, {480, 360}, s, game.mode, game.menu_cursor, game.settings);
}

}  // namespace game
