/*
 * Draws one frame of made-up actors and HUD values through the same layer functions as a normal
 * frame, back to front, so that many looks come up together. The ground and the base of the HUD
 * state are read from the game, which is not changed; screen shake, the scaled layer and the menus
 * are left out.
 */
#include "game/render/warm_up.h"

#include <vector>

#include "game/render/ground_draw.h"
#include "game/render/playfield.h"
#include "game/render/render.h"
#include "hud/hud.h"
#include "section/section.h"

namespace game {

void draw_warm_up(const Game& game, canvas::Canvas& canvas, Vec2 window) {
  using namespace game::draw;
  window = {std::max(window.x, 1.0f), std::max(window.y, 1.0f)};
  const float s = playfield_scale(window);
  const Backdrop backdrop{window, s, game.ground.tint, 0.5f, 0.5f, game.ground.distance, 0.5f};
  draw_backdrop(canvas, backdrop);
  draw_ground(canvas, game.ground.distance, 0.5f, game.ground.marks, s);
  draw_dust(canvas, game.ground.distance, s);
  draw_beat_lines(canvas, backdrop);

  // Two of each look, overlapping and apart: a look alone, a look crowded and every shot grade draw
  // with different states.
  const std::vector<Ring> rings{{{-100, 0}, 0.2f, 1.0f, RingKind::Small},
                                {{100, 0}, 0.2f, 1.0f, RingKind::Large}};
  std::vector<Particle> particles;
  std::vector<Bullet> shots;
  std::vector<EnemyBullet> bullets;
  std::vector<Enemy> enemies;
  for (int i = 0; i < 8; ++i) {
    const float x = static_cast<float>(i) * 40.0f - 160.0f;
    // Lives of 0.1 to 0.4 round to four different alphas, so four fills; the two particles with
    // life 0 are skipped.
    particles.push_back({{1, 0.6f, 0.3f, 1}, {x, 100}, {}, 0.1f * static_cast<float>(i % 5)});
    shots.push_back({{x, 200}, {0, -780}, static_cast<std::uint8_t>(i % 4)});
    // Here i = 0, 3 and 6 are grazed, 2 and 4 homing and the rest plain, which covers all three
    // looks.
    bullets.push_back({{x, -50}, {0, 100}, i % 2 ? 0.0f : 1.0f, i % 3 == 0});
    bullets.push_back({{x + 3, -48}, {0, 100}, 0.0f, false});
    enemies.push_back({{x, -150}, {}, 0, 0, 0, 1, static_cast<Kind>(i % kKindCount)});
  }
  draw_rings(canvas, rings, s);
  draw_particles(canvas, particles, s);
  draw_shots(canvas, shots, s);
  draw_enemy_bullets(canvas, bullets, s);
  draw_enemies(canvas, enemies, 0.25f, s);
  draw_boss(canvas, BossLook{BossState::Fighting, {0, -220}, 50, 100, 0.1f, 0, 0, 0, 0.5f}, s, hud::panels());
  // Charge 2.5 shows two reached power rings and a partly lit third; the graze flash of 0.1 adds
  // the shudder, ring and dot.
  draw_ship(canvas, ShipLook{{0, 250}, false, 0, 2.5f, 0.5f, 0.1f, 0, 0.5f}, s);
  draw_vignette(canvas, window);

  // Starts from the game's own state, so fields not set below keep their current values.
  hud::State hud = hud_state(game, 0.5f);
  hud.multiplier = 4;
  hud.lives = 3;
  hud.power = 2;
  hud.heat = hud.grazing = hud.killing = 0.5f;
  hud.section = section::traits(section::Section::Verse).subtitle;
  hud.next_route = std::string(section::traits(section::Section::Rush).subtitle);
  hud.layer_levels.assign(8, 0.5f);
  hud.panel_backing = {0.5f, 0.5f};
  hud.title_card = hud::TitleCard{"LUMAREL", "WARM UP", 1.0f};
  hud.narration = hud::Narration{"WARM UP", true};
  hud::render(canvas, {480, 360}, s, hud);
}

}  // namespace game
