/*
 * Paints the playfield's layers on a canvas whose origin is the window centre, and works out small
 * values such as the scale and the pulse. The actor functions first sort objects by look into
 * paths, then issue one fill or stroke per path. Whatever is called first lies underneath, so the
 * backdrop, which covers the whole window, has to come first. Only the path storage of the rings
 * and particles survives between calls, one set per thread.
 */
#include "game/render/playfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/ground.h"
#include "game/render/shapes.h"
#include "hud/draw.h"

namespace game::draw {

namespace {

using canvas::LineCap;
using canvas::Paint;
using canvas::Path;
using hud::Rgba;

constexpr float kPi = std::numbers::pi_v<float>;

Paint solid(Rgba c) {
  return Paint::solid(c.color());
}

// An 8-bit colour key, so that looks that draw identically share one path.
struct ColourKey {
  std::uint8_t r, g, b, a;
  bool operator==(const ColourKey&) const = default;
};

std::uint8_t byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}
ColourKey key_of(Rgba c) {
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}
Rgba rgba_of(ColourKey k) {
  return {float(k.r), float(k.g), float(k.b), float(k.a)};
}

// Paths grouped by colour in order of first appearance. Kept between frames for their capacity only.
struct Groups {
  std::vector<std::pair<ColourKey, Path>> groups;
  // Only the first `used` entries belong to the current call; those beyond hold cleared paths and
  // stale keys, ready for reuse.
  std::size_t used = 0;

  void reset() {
    for (std::size_t i = 0; i < used; ++i) groups[i].second.clear();
    used = 0;
  }
  // Searches the entries in use, else takes the next spare slot and overwrites its key. The
  // reference holds only until the next call, since emplace_back may move the vector's elements.
  Path& path_for(ColourKey key) {
    for (std::size_t i = 0; i < used; ++i)
      if (groups[i].first == key) return groups[i].second;
    if (used == groups.size()) groups.emplace_back();
    groups[used].first = key;
    return groups[used++].second;
  }
};

float safe_ratio(float a, float b) {
  return b > 0.0f ? a / b : 0.0f;
}

}  // namespace

float pulse_of(float beat) {
  // An infinite or NaN beat has no fraction. floor also suits negative beats: -0.25 gives f = 0.75
  // and a pulse of 0.0625.
  if (!std::isfinite(beat)) return 0.0f;
  const float f = beat - std::floor(beat);
  return (1.0f - f) * (1.0f - f);
}

// The tighter side decides: 1920 x 1080 gives min(2, 1.5) = 1.5. The minimum of one pixel keeps
// the scale above zero.
float playfield_scale(Vec2 window) {
  return std::min(std::max(window.x, 1.0f) / 960.0f, std::max(window.y, 1.0f) / 720.0f);
}

// ---- Background ------------------------------------------------------------------------------------------

void draw_backdrop(canvas::Canvas& canvas, const Backdrop& b) {
  const float s = b.scale;
  const float W = b.window.x, H = b.window.y;
  canvas.begin_path();
  canvas.rect(-W / 2, -H / 2, W, H);
  canvas.fill(Paint::linear(0, -H / 2, 0, H / 2, Rgba{2, 2, 6, 255}.color(), Rgba{8, 5, 18, 255}.color()));

  const float r = b.tint[0], g = b.tint[1], bl = b.tint[2];
  const float level = std::isfinite(b.level) ? std::max(b.level, 0.0f) : 0.0f;
  const float heat = std::isfinite(b.heat) ? std::clamp(b.heat, 0.0f, 1.0f) : 0.0f;
  // Runs from 12 to 60, with the music's share full from a level of 1/3. Level 0.2 and heat 0.5
  // give 13.2 + 13 + 12, cut to 38; the integer division a / 3 below then gives 12.
  const int a = static_cast<int>(22.0f * std::min(3.0f * level, 1.0f) + 26.0f * heat + 12.0f);
  const Rgba top{float(a / 3) * r, 8 * g, float(a) * bl, 255};
  const Rgba bottom{float(a / 4) * r, 5 * g, float(a / 2 + 8) * bl, 255};
  canvas.begin_path();
  canvas.rect(-480 * s, -360 * s, 960 * s, 720 * s);
  canvas.fill(Paint::linear(0, -360 * s, 0, 360 * s, top.color(), bottom.color()));

  Path road;
  // Samples 49 points, from 40 units above the playfield to 40 below. x depends on y - scroll
  // alone, so a growing scroll slides the same curve down the screen.
  for (int i = 0; i <= 48; ++i) {
    const float y = -400.0f + static_cast<float>(i) * 800.0f / 48.0f;
    const float x = 220.0f * std::sin(0.0035f * (y - b.scroll)) + 70.0f * std::sin(0.011f * (y - b.scroll));
    if (i == 0) {
      road.move_to(x * s, y * s);
    } else {
      road.line_to(x * s, y * s);
    }
  }
  canvas.stroke(road, solid({60 * r, 120 * g, 190 * bl, 40}).with_width(30 * s).with_cap(LineCap::Round));
  canvas.stroke(road, solid({130 * r, 200 * g, 255 * bl, 45}).with_width(2 * s).with_cap(LineCap::Butt));
}

void draw_dust(canvas::Canvas& canvas, float scroll, float s) {
  Path dust;
  // A streak is derived from its index and the scroll alone, so nothing about it needs storing
  // between frames.
  for (std::uint32_t i = 0; i < 48; ++i) {
    const float x = (2.0f * unit(pcg(8 * i)) - 1.0f) * 480.0f;
    float y = std::fmod(unit(pcg(8 * i + 1)) * 720.0f + scroll, 720.0f);
    // fmod keeps the sign of its dividend, so a negative scroll would otherwise leave the streak
    // above the top edge.
    if (y < 0) y += 720.0f;
    y -= 360.0f;
    dust.move_to(x * s, y * s);
    dust.line_to(x * s, (y + 2.0f + 3.0f * unit(pcg(8 * i + 2))) * s);
  }
  canvas.stroke(dust, solid({150, 170, 230, 60}).with_width(1.2f * s).with_cap(LineCap::Butt));
}

void draw_beat_lines(canvas::Canvas& canvas, const Backdrop& b) {
  if (!std::isfinite(b.beat)) return;
  const float s = b.scale;
  const float whole = std::floor(b.beat);
  for (int k = 0; k < 4; ++k) {
    // A line starts at the top on its own beat and falls for four. At beat 6.5 the lines are those
    // of beats 6, 5, 4 and 3, with p = 0.125, 0.375, 0.625 and 0.875; beat 4 is the bar line.
    const float d = whole - static_cast<float>(k);
    const float p = (b.beat - d) / 4.0f;
    if (!(p >= 0.0f && p < 1.0f)) continue;
    const bool bar = std::fmod(d, 4.0f) == 0.0f;
    const float m = bar ? 1.0f : 0.45f;
    // The sine is 0 at both ends of the fall, so lines fade in and out instead of popping.
    const float alpha = std::sin(kPi * p) * m * (46.0f * b.heat + 34.0f);
    const float y = (720.0f * p - 360.0f) * s;
    Path line;
    line.move_to(-480 * s, y);
    line.line_to(480 * s, y);
    canvas.stroke(line, solid({150 * b.tint[0], 175 * b.tint[1], 255 * b.tint[2], alpha})
                            .with_width((bar ? 2.0f : 1.0f) * s)
                            .with_cap(LineCap::Butt));
  }
}

void draw_vignette(canvas::Canvas& canvas, Vec2 window) {
  const float W = window.x, H = window.y;
  // Half the diagonal, so the darkest stop lies on the corners: 600 at 960 x 720, with darkening
  // from 330 outwards.
  const float D = 0.5f * std::sqrt(W * W + H * H);
  canvas.begin_path();
  canvas.rect(-W / 2, -H / 2, W, H);
  canvas.fill(Paint::radial(0, 0, 0.55f * D, D, Rgba{0, 0, 10, 0}.color(), Rgba{0, 0, 10, 130}.color()));
}

// ---- Actors ----------------------------------------------------------------------------------------------

void draw_rings(canvas::Canvas& canvas, std::span<const Ring> rings, float s) {
  thread_local Groups groups;
  groups.reset();
  for (const Ring& ring : rings) {
    // The negated comparison rejects a NaN life as well as zero, before the division below.
    if (ring.age < 0.0f || !(ring.life > 0.0f)) continue;
    const float t = ring.age / ring.life;
    const float radius = 20.0f + std::max(t, 0.0f) * (ring.kind == RingKind::Large ? 430.0f : 150.0f);
    const ColourKey key = key_of({220, 235, 255, (1.0f - t) * 180.0f});
    // Past its life a ring's alpha is negative and clamps to 0, so it ends here without a test of
    // its own.
    if (key.a == 0) continue;
    groups.path_for(key).circle(ring.pos.x * s, ring.pos.y * s, radius * s);
  }
  for (std::size_t i = 0; i < groups.used; ++i)
    canvas.stroke(groups.groups[i].second, solid(rgba_of(groups.groups[i].first)).with_width(2.5f * s));
}

void draw_particles(canvas::Canvas& canvas, std::span<const Particle> particles, float s) {
  thread_local Groups groups;
  groups.reset();
  for (const Particle& p : particles) {
    // Rounding to sixths limits a colour to seven alphas, which bounds the number of fills. A life
    // of 0.2 gives 2.67, rounded to 3, so alpha 0.5; a life above 0.45 is clamped in the key.
    const float alpha = std::round(6.0f * p.life / 0.45f) / 6.0f;
    const ColourKey key =
        key_of({p.colour.r * 255.0f, p.colour.g * 255.0f, p.colour.b * 255.0f, alpha * 255.0f});
    if (key.a == 0) continue;  // fully faded: nothing to blend
    groups.path_for(key).circle(p.pos.x * s, p.pos.y * s, 3.0f * s);
  }
  for (std::size_t i = 0; i < groups.used; ++i)
    canvas.fill(groups.groups[i].second, solid(rgba_of(groups.groups[i].first)));
}

void draw_shots(canvas::Canvas& canvas, std::span<const Bullet> shots, float s) {
  for (int grade = 0; grade <= 3; ++grade) {
    const float k = 1.0f + 0.7f * static_cast<float>(grade);
    const float L = 7.2f * k;
    const float w = 4.0f * k;
    Path path;
    for (const Bullet& shot : shots) {
      if (std::min<int>(shot.level, 3) != grade) continue;
      const float len = shot.vel.length();
      // A shot at rest has no direction, so it points up the screen; dividing by its length would
      // yield NaN.
      const Vec2 dir = len > 0.0f ? shot.vel * (1.0f / len) : Vec2{0, -1};
      path.move_to((shot.pos.x - L * dir.x) * s, (shot.pos.y - L * dir.y) * s);
      path.line_to((shot.pos.x + L * dir.x) * s, (shot.pos.y + L * dir.y) * s);
    }
    if (path.empty()) continue;
    if (grade > 0)
      canvas.stroke(path, solid({120, 200, 255, 90}).with_width(2.4f * w * s).with_cap(LineCap::Round));
    const Rgba core = grade == 0 ? Rgba{255, 240, 170, 255} : Rgba{190, 245, 255, 255};
    canvas.stroke(path, solid(core).with_width(w * s).with_cap(LineCap::Round));
  }
}

void draw_enemy_bullets(canvas::Canvas& canvas, std::span<const EnemyBullet> bullets, float s) {
  struct Look {
    Rgba outer, inner;
  };
  static constexpr Look kLooks[3] = {
      {{160, 60, 90, 80}, {150, 90, 110, 220}},     // grazed
      {{255, 170, 60, 110}, {255, 220, 140, 255}},  // homing
      {{255, 90, 140, 95}, {255, 170, 200, 255}},   // plain
  };
  for (int look = 0; look < 3; ++look) {
    Path outer, inner;
    for (const EnemyBullet& b : bullets) {
      // Grazed wins over homing. The results are row numbers of kLooks, so the two must change
      // together.
      const int l = b.grazed ? 0 : b.homing > 0.0f ? 1 : 2;
      if (l != look) continue;
      outer.circle(b.pos.x * s, b.pos.y * s, 10.0f * s);
      inner.circle(b.pos.x * s, b.pos.y * s, 5.0f * s);
    }
    if (outer.empty()) continue;
    canvas.fill(outer, solid(kLooks[look].outer));
    canvas.fill(inner, solid(kLooks[look].inner));
  }
}

float act_wobble(std::uint32_t act) {
  return act == 0 ? 0.0f : act == 1 ? 0.06f : 0.09f;
}

void draw_enemies(canvas::Canvas& canvas, std::span<const Enemy> enemies, float wobble, float s) {
  struct Look {
    float radius;
    int sides;
    Rgba colour;
  };
  // Indexed by the integer value of Enemy::kind, so the rows must follow that enum; a kind outside
  // 0 to 3 is not drawn.
  static constexpr Look kLooks[4] = {
      {14, 3, {230, 60, 70, 255}},
      {12, 5, {240, 150, 60, 255}},
      {11, 4, {220, 80, 255, 255}},
      {18, 6, {140, 100, 245, 255}},
  };
  for (int kind = 0; kind < 4; ++kind) {
    const Look& look = kLooks[kind];
    const float R = look.radius;
    Path rim, body, highlight;
    for (const Enemy& e : enemies) {
      if (static_cast<int>(e.kind) != kind) continue;
      const float angle = 1.4f * e.age + e.phase;
      wobbly_polygon(rim, e.pos.x, e.pos.y, R + 2.5f, look.sides, angle, wobble, s);
      wobbly_polygon(body, e.pos.x, e.pos.y, R, look.sides, angle, wobble, s);
      wobbly_polygon(highlight, e.pos.x + 0.12f * R, e.pos.y + 0.255f * R, 0.55f * R, look.sides, angle,
                     wobble, s);
    }
    if (rim.empty()) continue;
    // The rims go down before the bodies, so where enemies of one kind overlap, no rim cuts across
    // a neighbour's body.
    canvas.fill(rim, solid(scaled(look.colour, 0.55f)));
    canvas.fill(body, solid(scaled(look.colour, 0.95f)));
    canvas.fill(highlight, solid(scaled(look.colour, 1.3f)));
  }
}

// ---- Boss ------------------------------------------------------------------------------------------------

float boss_cover(const BossLook& boss, const hud::Rect& area, float fade) {
  if (boss.state == BossState::None || !(fade > 0.0f)) return 0.0f;
  // Distance to the rectangle on each axis, 0 within its span. A boss 118 units to the side has a
  // gap of 12, which at a fade of 24 is half covered.
  const float dx = std::max({area.left - boss.pos.x, 0.0f, boss.pos.x - area.right});
  const float dy = std::max({area.top - boss.pos.y, 0.0f, boss.pos.y - area.bottom});
  const float gap = std::sqrt(dx * dx + dy * dy) - kBossReach;
  // clamp would pass NaN through, so a position that is not finite counts as uncovered.
  if (!std::isfinite(gap)) return 0.0f;
  return std::clamp(1.0f - gap / fade, 0.0f, 1.0f);
}

void draw_boss(canvas::Canvas& canvas, const BossLook& boss, float s, std::span<const hud::Rect> keep_clear) {
  if (boss.state == BossState::None) return;
  const bool destroyed = boss.state == BossState::Destroyed;
  // Falls from 1 to 0 in the 1.5 seconds after destruction, shrinking the body to 65 % while the
  // glow shrinks and fades out.
  const float dy = destroyed ? 1.0f - std::min(boss.exit / 1.5f, 1.0f) : 1.0f;
  Rgba colour = boss.flash > 0.0f && !boss.calm ? Rgba{255, 230, 230, 255} : Rgba{190, 40, 100, 255};
  if (destroyed && std::sin(34.0f * boss.exit) > 0.0f) colour = {255, 240, 240, 255};
  const float x = boss.pos.x, y = boss.pos.y;

  // At a pulse of 1 the radius is 44 x 2.4 = 105.6, just inside kBossReach. boss_cover relies on
  // that constant, so a larger glow needs a larger reach.
  glow(canvas, x, y, 44.0f * (1.9f + 0.5f * boss.pulse) * (0.4f + 0.6f * dy), s, {255, 60, 110, 90.0f * dy});
  polygon_body(canvas, x, y, 44.0f * (0.65f + 0.35f * dy), 8, 0.2f * boss.spin, 0.0f, s, colour);

  const float f = safe_ratio(boss.hp, boss.hp_max);
  // Less health means more rings: 50 of 100 gives two. A maximum of 0 makes f 0 and gives three.
  const int rings = f > 2.0f / 3.0f ? 1 : f > 1.0f / 3.0f ? 2 : 3;
  for (int k = 0; k < rings; ++k) {
    const float fk = static_cast<float>(k);
    const float sign = k % 2 == 1 ? -1.0f : 1.0f;
    Path ring;
    wobbly_polygon(ring, x, y, 44.0f * (1.4f + 0.35f * fk) + 8.0f * boss.pulse, 2 * k + 3,
                   sign * (0.25f * fk + 0.3f) * boss.spin, 0.0f, s);
    canvas.stroke(ring, solid({255, 90, 140, 90.0f - 15.0f * fk}).with_width(2.0f * s));
  }

  if (boss.state != BossState::Fighting) return;
  auto rect = [&](float rx, float ry, float w, float h, Rgba c) {
    if (!(w > 0.0f)) return;
    canvas.begin_path();
    canvas.rect(rx * s, ry * s, w * s, h * s);
    canvas.fill(solid(c));
  };
  // Both bars together span x - 44 to x + 44 and y - 66 to y - 53. A panel at the left pushes them right,
  // one at the right pushes them left; 6 units of air to the panel's edge.
  constexpr float kAir = 6.0f;
  float bx = x - 44;
  // bx changes inside the loop, so later panels are tested against the bars where earlier ones
  // pushed them. With the boss at x = -260 and a panel from -470 to -250, bx goes from -304 to
  // -244.
  for (const hud::Rect& r : keep_clear) {
    const bool level = y - 66 < r.bottom + kAir && y - 53 > r.top - kAir;
    const bool across = bx < r.right + kAir && bx + 88 > r.left - kAir;
    if (!level || !across) continue;
    bx = (r.left + r.right) / 2.0f < 0.0f ? r.right + kAir : r.left - kAir - 88;
  }
  rect(bx, y - 58, 88, 5, {60, 60, 80, 200});
  rect(bx, y - 58, 88.0f * std::clamp(f, 0.0f, 1.0f), 5, {230, 90, 110, 255});
  if (boss.idle > 3.0f) {
    // Fades the patience bar in between 3 and 3.5 seconds without a hit. At 10 seconds it is half
    // full, 44 units wide.
    const float c = std::min((boss.idle - 3.0f) * 2.0f, 1.0f);
    rect(bx, y - 66, 88, 5, {60, 60, 80, 160.0f * c});
    rect(bx, y - 66, 88.0f * std::max(1.0f - boss.idle / 20.0f, 0.0f), 5, {140, 200, 120, 230.0f * c});
  }
}

// ---- Ship ------------------------------------------------------------------------------------------------

namespace {
constexpr float kPowerThresholds[3] = {0.9f, 2.0f, 3.4f};
}

bool ship_visible(const ShipLook& ship) {
  if (ship.gone) return false;
  if (ship.invulnerable > 0.0f) {
    // Counts blink phases in the time left, 12 a second or 4 when calm, and hides the ship in odd
    // ones: 0.45 s gives 5, hidden; 0.5 s gives 6, shown. Phase 0 is shown, so the ship is visible
    // as protection ends.
    const auto blink = static_cast<long long>((ship.calm ? 4.0f : 12.0f) * ship.invulnerable);
    if (blink % 2 == 1) return false;
  }
  return true;
}

void draw_ship(canvas::Canvas& canvas, const ShipLook& ship, float s) {
  if (!ship_visible(ship)) return;
  const float x = ship.pos.x, y = ship.pos.y;
  int level = 0;
  while (level < 3 && ship.charge >= kPowerThresholds[level]) ++level;
  const bool powered = level > 0;

  const float b = powered ? 3.2f : 2.4f;
  glow(canvas, x, y, (b + 0.6f * ship.pulse) * 12.0f, s,
       powered ? Rgba{230, 250, 255, 200} : Rgba{80, 220, 240, 100});

  if (level > 0) {
    Path reached;
    for (int k = 0; k < level; ++k) reached.circle(x * s, y * s, (20.4f + 5.4f * static_cast<float>(k)) * s);
    canvas.stroke(reached, solid({150, 230, 255, 190}).with_width(2.0f * s));
  }
  if (level < 3) {
    // Progress within the current step: a charge of 2.5 is level 2 and gives 0.5 / 1.4 = 0.357, so
    // alpha is about 43. Level 3 has no next threshold to read.
    const float from = level == 0 ? 0.0f : kPowerThresholds[level - 1];
    const float progress = (ship.charge - from) / (kPowerThresholds[level] - from);
    if (progress > 0.02f) {
      Path next;
      next.circle(x * s, y * s, (20.4f + 5.4f * static_cast<float>(level)) * s);
      canvas.stroke(next, solid({150, 230, 255, 120.0f * progress}).with_width(2.0f * s));
    }
  }

  // The hull spins faster as the shot charges, and shudders on a near miss.
  const float spin_factor = std::clamp(ship.charge / kPowerThresholds[2], 0.0f, 1.0f);
  // Strength of the near miss, 0.5 with 0.1 s left; it drives the shudder, the outer ring and the
  // dot.
  const float v = std::clamp(ship.graze_flash / 0.2f, 0.0f, 1.0f);
  polygon_body(canvas, x, y, 12.0f, 6, (0.6f + 2.4f * spin_factor) * ship.spin, 0.35f * v, s,
               {80, 220, 240, 255});

  // Focus shows the true hitbox: the ring within which an enemy bullet hits (11 units).
  if (ship.focus > 0.01f) {
    Path hitbox;
    hitbox.circle(x * s, y * s, 11.0f * s);
    canvas.stroke(hitbox, solid({255, 255, 255, 200.0f * ship.focus}).with_width(1.5f * s));
  }

  if (v > 0.01f) {
    Path ring;
    ring.circle(x * s, y * s, 45.0f * s);
    canvas.stroke(ring, solid({200, 240, 255, 70.0f * v}).with_width(1.5f * s));
    Path dot;
    dot.circle(x * s, y * s, 6.0f * v * s);
    canvas.fill(dot, solid({255, 255, 255, 255.0f * v}));
  }
}

}  // namespace game::draw
