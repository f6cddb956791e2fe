#include "game/render/render.h"

#include <cmath>

#include "game/render/ground_draw.h"
#include "game/render/playfield.h"
#include "hud/hud.h"

namespace game {

void render(const Game& game, canvas::Canvas& canvas) {
  render(game, canvas, game.view);
}

void render(const Game& game, canvas::Canvas& canvas, Vec2 window, float pixel_scale) {
  using namespace game::draw;
  window = {std::max(window.x, 1.0f), std::max(window.y, 1.0f)};
  const float s = playfield_scale(window);
  const float beat = game.current_beat();
  const float pulse = pulse_of(beat);

  canvas.begin_layer(pixel_scale);
  // REDUCE FLASHING: the backdrop no longer brightens with every peak of the music.
  const bool calm = game.settings.reduce_flashing;
  const Backdrop backdrop{window,
                          s,
                          game.ground.tint,
                          game.run.heat,
                          calm ? 0.0f : game.audio.master_peak(),
                          game.ground.distance,
                          beat};
  draw_backdrop(canvas, backdrop);
  draw_ground(canvas, game.ground.distance, game.run.heat, game.ground.marks, s);
  draw_dust(canvas, game.ground.distance, s);
  draw_beat_lines(canvas, backdrop);

  const float amount = game.clocks.shake * 20.0f * game.settings.screen_shake * s;
  const float dx = std::sin(37.7f * game.clocks.time) * amount;
  const float dy = std::cos(53.3f * game.clocks.time) * amount;
  const bool shaken = std::isfinite(dx) && std::isfinite(dy) && (dx != 0.0f || dy != 0.0f);
  if (shaken) canvas.translate(dx, dy);

  draw_rings(canvas, game.world.rings, s);
  draw_particles(canvas, game.world.particles, s);
  draw_shots(canvas, game.world.bullets, s);
  draw_enemy_bullets(canvas, game.world.enemy_bullets, s);
  draw_enemies(canvas, game.world.enemies, 0.25f * game.run.heat + act_wobble(game.run.act), s);
  const bool hud_shown = hud_visible(game);
  BossLook boss = boss_look(game, pulse);
  boss.calm = calm;
  draw_boss(canvas, boss, s,
            hud_shown ? std::span<const hud::Rect>(hud::panels()) : std::span<const hud::Rect>());
  draw_ship(canvas,
            ShipLook{game.ship.pos, game.run.outcome == Outcome::GameOver, game.ship.invulnerable,
                     game.ship.charge, game.ship.focus, game.run.graze_flash, game.clocks.spin, pulse, calm},
            s);

  if (shaken) canvas.translate(-dx, -dy);
  draw_vignette(canvas, window);

  // The results of an ended run veil the whole window, HUD included: the HUD then lies behind the veil
  // with the playfield and goes into the layer with it, and the veil joins them there (the canvas draws a
  // veil just after a layer into the layer). Only the results on their panel are drawn at the window's
  // resolution, not the veil's two million pixels at 1080p. Without a layer (100 %) the order is the same.
  if (!hud_shown) {
    canvas.end_layer();
  } else {
    const hud::Fit fit = hud::layout_for(window.x, window.y);
    const hud::State hud = hud_state(game, pulse);
    if (hud.phase == hud::Phase::GameOver || hud.phase == hud::Phase::RunComplete) {
      hud::State behind = hud;
      behind.phase = hud::Phase::Running;
      behind.title_card.reset();  // a route banner fading as the run ends stays out of the results
      hud::render(canvas, fit.half, fit.scale, behind);
      canvas.end_layer();
      hud::render_end_screen(canvas, {480, 360}, fit.scale, hud);
    } else {
      canvas.end_layer();
      hud::render(canvas, fit.half, fit.scale, hud);
    }
  }
  menu::render(canvas, {480, 360}, s, game.mode, game.menu_cursor, game.settings, menu_view(game));
}

}  // namespace game
