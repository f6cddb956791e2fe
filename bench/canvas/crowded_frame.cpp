/*
 * Draws one synthetic frame of play as a fixed sequence of canvas calls, back to front, computed
 * from the frame number, the size and constant seeds. The entry point fits the 960 x 720 design
 * space to the canvas and gives a short-lived Scene the path storage kept by the calling thread.
 * Scene::draw moves the origin to the centre, opens a layer for the playfield, then adds the HUD
 * and, if asked, the results of a run. Single shapes go through a few reused scratch paths, so a
 * path must be filled or stroked before its slot is taken again. The caller begins and ends the
 * canvas frame.
 */
#include "crowded_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "hud/hud.h"
#include "util/random.h"

namespace bench {

namespace {

using canvas::Color;
using canvas::LineCap;
using canvas::Paint;
using canvas::Path;

constexpr float kTau = 6.28318531f;

struct Random {
  std::uint32_t x;
  // The shift leaves 24 bits, which a float holds exactly, so the result runs from 0 to
  // 16777215/16777216 and never reaches 1. Callers rely on that when they turn it into an index or
  // a count.
  float unit() { return static_cast<float>(util::xorshift32(x) >> 8) * (1.0f / 16777216.0f); }
  float range(float a, float b) { return a + (b - a) * unit(); }
};

Color rgb(float r, float g, float b, float a = 255) {
  return Color::from_bytes(r, g, b, a);
}

// A rounded polygon through the edge midpoints, as the enemies and the ground decorations are drawn.
void wobbly(Path& p, float cx, float cy, float r, int n, float angle, float wobble, float s) {
  // The arrays limit n to 1..16, and the ground cells use all 16. Centre and radius arrive in
  // design units; s is applied only as the vertices are stored.
  float px[16] = {}, py[16] = {};
  for (int i = 0; i < n; ++i) {
    const float t = angle + static_cast<float>(i) * kTau / static_cast<float>(n);
    // The radius swings between r * (1 - wobble) and r * (1 + wobble) with the vertex's absolute
    // direction, so a spinning shape changes slightly as its vertices pass the five bumps. A
    // wobble of 0 gives a regular polygon.
    const float rr = r * (1 + wobble * std::sin(5 * t));
    px[i] = (cx + rr * std::cos(t)) * s;
    py[i] = (cy + rr * std::sin(t)) * s;
  }
  // Vertices are the control points and edge midpoints the joints, so neighbouring curves share a
  // tangent and no corner shows. The last curve ends midway between vertices n - 1 and 0, which is
  // this starting point.
  p.move_to((px[n - 1] + px[0]) / 2, (py[n - 1] + py[0]) / 2);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    p.quad_to(px[i], py[i], (px[i] + px[j]) / 2, (py[i] + py[j]) / 2);
  }
  p.close();
}

// Paths kept from frame to frame, as drawing code that batches by look keeps them: clear() keeps the
// memory, so a steady frame allocates nothing here.
struct Paths {
  // Three slots because the enemies fill rim, body and highlight side by side.
  Path scratch[3];
  Path fills[3];
  // Indexed by fill bucket, then by nesting level; a ground cell has at most six levels.
  Path outlines[3][6];
  Path particles[6];
  Path shots[4];
  Path outer[3], inner[3];
};

// Playfield code uses coordinates centred on 0, from -480 to 480 and -360 to 360. text() and bar()
// instead count from the top left corner of the design space and subtract 480 and 360 themselves.
struct Scene {
  canvas::Canvas& c;
  canvas::FontId font;
  float s;
  int frame;
  Paths& paths;
  float pixel_scale;
  EndScreen end_screen;

  // Two calls with the same i return the same object, so a later fresh(0), including the one
  // inside bar(), empties a path obtained earlier.
  Path& fresh(int i) {
    paths.scratch[i].clear();
    return paths.scratch[i];
  }

  void text(float x, float y, float size, canvas::Align align, const std::string& t, Color color) {
    const canvas::TextStyle style{font, size * s, align};
    // The shadow goes first, two design units right and down, so each call costs two text fills.
    // An x of 24 lands at -456 * s, its shadow at -454 * s.
    c.fill_text((x - 480 + 2) * s, (y - 360 + 2) * s, t, Paint::solid(rgb(0, 0, 0, 160)), style);
    c.fill_text((x - 480) * s, (y - 360) * s, t, Paint::solid(color), style);
  }

  void bar(float x, float y, float w, float h, Color color) {
    Path& p = fresh(0);
    p.rect((x - 480) * s, (y - 360) * s, w * s, h * s);
    c.fill(p, Paint::solid(color));
  }

  void draw(int width, int height) {
    // Time advances 1/60 s per frame number whatever the real frame rate, so a slow canvas draws
    // the same scene as a fast one.
    const float t = static_cast<float>(frame) / 60.0f;
    const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2;
    c.reset_transform();
    c.translate(hw, hh);
    c.begin_layer(pixel_scale);

    // Backdrop and playfield.
    Path& back = fresh(0);
    // The backdrop covers the whole canvas, the field only the fitted design space: at 1920 x
    // 1080, s is 1.5 and the field 1440 x 1080, leaving 240 at each side.
    back.rect(-hw, -hh, 2 * hw, 2 * hh);
    c.fill(back, Paint::linear(0, -hh, 0, hh, rgb(2, 2, 6), rgb(8, 5, 18)));
    Path& field = fresh(0);
    field.rect(-480 * s, -360 * s, 960 * s, 720 * s);
    c.fill(field, Paint::linear(0, -360 * s, 0, 360 * s, rgb(20, 8, 60), rgb(15, 5, 38)));

    // Road.
    const float scroll = 95.0f * t;
    Path& road = fresh(0);
    for (int i = 0; i <= 48; ++i) {
      // The 49 points run from -400 to 400, past the field's edges at 360, so the round caps of
      // the wide stroke fall outside it.
      const float y = -400 + static_cast<float>(i) * 800 / 48;
      const float x = 220 * std::sin(0.0035f * (y - scroll)) + 70 * std::sin(0.011f * (y - scroll));
      if (i == 0)
        road.move_to(x * s, y * s);
      else
        road.line_to(x * s, y * s);
    }
    c.stroke(road, Paint::solid(rgb(60, 120, 190, 40)).with_width(30 * s).with_cap(LineCap::Round));
    c.stroke(road, Paint::solid(rgb(130, 200, 255, 45)).with_width(2 * s));

    // Ground: 5 x 5 cells, 3 fill buckets, nested outlines by level.
    Random g{0x1234567u + static_cast<std::uint32_t>(frame / 600)};
    auto& fills = paths.fills;
    auto& outlines = paths.outlines;
    for (int b = 0; b < 3; ++b) {
      fills[b].clear();
      for (auto& o : outlines[b]) o.clear();
    }
    // The generator restarts from the same seed each frame, so the cells keep their shapes and
    // only scroll. frame / 600 changes the seed, and with it the whole ground, every 600 frames.
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 5; ++col) {
        if (g.unit() > 0.55f) continue;
        const float x = (static_cast<float>(col) + 0.5f) * 250 - 480 + g.range(-60, 60);
        // The wrap length is 5 rows of 250, so a centre leaving at 750 returns at -500, both
        // outside the field. fmod keeps the sign of its argument, so this needs a frame number
        // that is not negative.
        const float y = std::fmod((static_cast<float>(row) + 0.5f) * 250 + scroll, 1250.0f) - 500;
        const float size = (0.22f + 0.3f * g.unit()) * 250;
        // Gives 3 to 6 levels, since 3.99 times a number below 1 truncates to at most 3. More
        // would overrun the second index of outlines.
        const int m = 3 + static_cast<int>(g.unit() * 3.99f);
        const float angle = g.unit() * kTau;
        const int b = std::min(static_cast<int>(g.unit() * 3), 2);
        wobbly(fills[b], x, y, size, 16, angle, 0.1f, s);
        // Each level shrinks and turns a little: with m = 3 the factors are 1, 0.76 and 0.52.
        for (int j = 0; j < m; ++j)
          wobbly(outlines[b][j], x, y, size * (1 - 0.72f * j / m), 16, angle + 0.28f * j, 0.1f, s);
      }
    const Color bucket[3] = {rgb(30, 26, 63, 90), rgb(23, 40, 63, 90), rgb(46, 26, 56, 90)};
    for (int b = 0; b < 3; ++b)
      if (!fills[b].empty()) c.fill(fills[b], Paint::solid(bucket[b]));
    for (int b = 0; b < 3; ++b)
      for (int j = 0; j < 6; ++j)
        if (!outlines[b][j].empty())
          c.stroke(outlines[b][j], Paint::solid(rgb(92, 78, 190, 34 + 14 * j)).with_width(1.4f * s));

    // Dust and beat lines.
    Random d{77};
    // Dust is drawn from a constant seed, so each speck keeps its column and length while scroll
    // carries it down.
    Path& dust = fresh(0);
    for (int i = 0; i < 48; ++i) {
      const float x = d.range(-480, 480), y = std::fmod(d.unit() * 720 + scroll, 720.0f) - 360;
      dust.move_to(x * s, y * s);
      dust.line_to(x * s, (y + 2 + 3 * d.unit()) * s);
    }
    c.stroke(dust, Paint::solid(rgb(150, 170, 230, 60)).with_width(1.2f * s));
    const float beat = 2.2f * t;
    for (int k = 0; k < 4; ++k) {
      // This is (fraction of the beat + k) / 4: at beat 5.25 the lines stand at 0.0625, 0.3125,
      // 0.5625 and 0.8125. When the beat turns over, each line takes the place of the next, so the
      // motion has no jump.
      const float p = (beat - (std::floor(beat) - static_cast<float>(k))) / 4;
      Path& line = fresh(0);
      line.move_to(-480 * s, (720 * p - 360) * s);
      line.line_to(480 * s, (720 * p - 360) * s);
      c.stroke(
          line,
          Paint::solid(rgb(150, 175, 255, 30 * std::sin(3.14159f * p) + 5)).with_width((k == 0 ? 2 : 1) * s));
    }

    // Shake.
    const float sx = std::sin(37.7f * t) * 4 * s, sy = std::cos(53.3f * t) * 4 * s;
    // From here to the opposite translate the scene shakes by up to 4 design units; the backdrop,
    // road and ground stay still.
    c.translate(sx, sy);

    // One generator serves rings, particles, shots, bullets and enemies in turn. Adding or
    // removing a single draw changes everything after it.
    Random a{0xC0FFEEu};
    // Wraps a moving coordinate into a span centred on 0. With base 950, speed 40, t = 1 and span
    // 960, 10590 leaves 30, giving -450: what exits right re-enters left. The added ten spans keep
    // fmod's argument positive for backward motion up to that distance.
    auto drift = [&](float base, float speed, float span) {
      return std::fmod(base + speed * t + 10 * span, span) - span / 2;
    };

    // Rings.
    for (int i = 0; i < 6; ++i) {
      Path& ring = fresh(0);
      ring.circle(a.range(-400, 400) * s, a.range(-300, 300) * s, (20 + a.unit() * 150) * s);
      c.stroke(ring, Paint::solid(rgb(220, 235, 255, 90)).with_width(2.5f * s));
    }

    // Particles: 300 discs in 6 colour and alpha groups.
    auto& groups = paths.particles;
    for (auto& p : groups) p.clear();
    for (int i = 0; i < 300; ++i) {
      const float x = drift(a.range(0, 960), a.range(-40, 40), 960),
                  y = drift(a.range(0, 720), a.range(-40, 40), 720);
      groups[i % 6].circle(x * s, y * s, 3 * s);
    }
    const Color particle[6] = {rgb(255, 120, 90, 210),  rgb(255, 200, 120, 170), rgb(120, 220, 255, 210),
                               rgb(200, 120, 255, 130), rgb(255, 255, 255, 85),  rgb(140, 255, 160, 210)};
    for (int i = 0; i < 6; ++i) c.fill(groups[i], Paint::solid(particle[i]));

    // Shots: 200 segments in 4 grades.
    auto& shots = paths.shots;
    for (auto& p : shots) p.clear();
    for (int i = 0; i < 200; ++i) {
      const int grade = i % 4;
      const float x = a.range(-300, 300), y = drift(a.range(0, 720), -900, 720);
      const float l = 7.2f * (1 + 0.7f * grade);
      shots[grade].move_to(x * s, (y - l) * s);
      shots[grade].line_to(x * s, (y + l) * s);
    }
    for (int grade = 0; grade < 4; ++grade) {
      const float w = 4 * (1 + 0.7f * grade);
      // Grades 1 to 3 get a faint stroke 2.4 times as wide beneath the core, so the four paths
      // take seven strokes.
      if (grade > 0)
        c.stroke(shots[grade],
                 Paint::solid(rgb(120, 200, 255, 90)).with_width(2.4f * w * s).with_cap(LineCap::Round));
      c.stroke(shots[grade], Paint::solid(grade == 0 ? rgb(255, 240, 170) : rgb(190, 245, 255))
                                 .with_width(w * s)
                                 .with_cap(LineCap::Round));
    }

    // Enemy bullets: 600 in 3 looks, outer and inner discs.
    auto& outer = paths.outer;
    auto& inner = paths.inner;
    for (int look = 0; look < 3; ++look) {
      outer[look].clear();
      inner[look].clear();
    }
    for (int i = 0; i < 600; ++i) {
      const int look = i % 3;
      const float x = drift(a.range(0, 960), a.range(-60, 60), 960),
                  y = drift(a.range(0, 720), a.range(20, 120), 720);
      outer[look].circle(x * s, y * s, 10 * s);
      inner[look].circle(x * s, y * s, 5 * s);
    }
    const Color outer_color[3] = {rgb(160, 60, 90, 80), rgb(255, 170, 60, 110), rgb(255, 90, 140, 95)};
    const Color inner_color[3] = {rgb(150, 90, 110, 220), rgb(255, 220, 140), rgb(255, 170, 200)};
    // Within a look all outer discs go down before any inner one, so no halo covers a core of its
    // own look.
    for (int look = 0; look < 3; ++look) {
      c.fill(outer[look], Paint::solid(outer_color[look]));
      c.fill(inner[look], Paint::solid(inner_color[look]));
    }

    // Enemies: 60 in 4 kinds, three wobbly polygons each.
    const float radius[4] = {14, 12, 11, 18};
    const int sides[4] = {3, 5, 4, 6};
    const Color kind_color[4] = {rgb(230, 60, 70), rgb(240, 150, 60), rgb(220, 80, 255), rgb(140, 100, 245)};
    for (int kind = 0; kind < 4; ++kind) {
      Path& o = fresh(0);
      Path& body = fresh(1);
      Path& high = fresh(2);
      for (int i = 0; i < 15; ++i) {
        const float x = drift(a.range(0, 960), a.range(-30, 30), 960), y = drift(a.range(0, 600), 40, 720);
        const float r = radius[kind], angle = 1.4f * t + a.unit() * kTau;
        wobbly(o, x, y, r + 2.5f, sides[kind], angle, 0.1f, s);
        wobbly(body, x, y, r, sides[kind], angle, 0.1f, s);
        // The highlight's offset ignores the angle, so it stays on the same side while the enemy
        // spins.
        wobbly(high, x + 0.12f * r, y + 0.255f * r, 0.55f * r, sides[kind], angle, 0.1f, s);
      }
      const Color k = kind_color[kind];
      // The rim is 2.5 units larger than the body and drawn first, so only a dark edge of it
      // shows. Brightening by 1.3 can pass 1, hence the clamp on the highlight.
      c.fill(o, Paint::solid(Color{k.r * 0.55f, k.g * 0.55f, k.b * 0.55f, 1}));
      c.fill(body, Paint::solid(Color{k.r * 0.95f, k.g * 0.95f, k.b * 0.95f, 1}));
      c.fill(high, Paint::solid(Color{std::min(k.r * 1.3f, 1.f), std::min(k.g * 1.3f, 1.f),
                                      std::min(k.b * 1.3f, 1.f), 1}));
    }

    // Boss: glow, body, rage rings, health bars.
    const float bx = 120 * std::sin(t), by = -200;
    Path& glow = fresh(0);
    glow.circle(bx * s, by * s, 90 * s);
    // The gradient reaches zero alpha exactly at the disc's radius, so the glow has no visible
    // edge.
    c.fill(glow, Paint::radial(bx * s, by * s, 9 * s, 90 * s, rgb(255, 60, 110, 90), rgb(255, 60, 110, 0)));
    Path& shell = fresh(0);
    wobbly(shell, bx, by, 46.5f, 8, 0.2f * t, 0, s);
    c.fill(shell, Paint::solid(rgb(105, 22, 55)));
    Path& core = fresh(0);
    wobbly(core, bx, by, 44, 8, 0.2f * t, 0, s);
    c.fill(core, Paint::linear((bx + 17) * s, (by + 37) * s, (bx - 17) * s, (by - 37) * s, rgb(237, 50, 125),
                               rgb(142, 30, 75)));
    // Rings of 3, 5 and 7 sides at radii 61.6, 77 and 92.4, the outer ones fainter and faster.
    for (int k = 0; k < 3; ++k) {
      Path& ring = fresh(0);
      wobbly(ring, bx, by, 44 * (1.4f + 0.35f * k), 2 * k + 3, (0.25f * k + 0.3f) * t, 0, s);
      c.stroke(ring, Paint::solid(rgb(255, 90, 140, 90 - 15 * k)).with_width(2 * s));
    }
    // Adding 480 and 360 turns the boss's centred position into the corner-based one bar()
    // expects; 88 is twice the body radius of 44.
    bar(bx + 480 - 44, by + 360 - 58, 88, 5, rgb(60, 60, 80, 200));
    bar(bx + 480 - 44, by + 360 - 58, 60, 5, rgb(230, 90, 110));

    // Ship.
    const float px = 80 * std::sin(0.7f * t), py = 250;
    Path& ship_glow = fresh(0);
    ship_glow.circle(px * s, py * s, 36 * s);
    c.fill(ship_glow,
           Paint::radial(px * s, py * s, 3.6f * s, 36 * s, rgb(80, 220, 240, 100), rgb(80, 220, 240, 0)));
    for (int k = 0; k < 2; ++k) {
      Path& ring = fresh(0);
      ring.circle(px * s, py * s, (20.4f + 5.4f * k) * s);
      c.stroke(ring, Paint::solid(rgb(150, 230, 255, 190)).with_width(2 * s));
    }
    Path& hull = fresh(0);
    wobbly(hull, px, py, 14.5f, 6, 2 * t, 0.05f, s);
    c.fill(hull, Paint::solid(rgb(44, 121, 132)));
    Path& ship = fresh(0);
    wobbly(ship, px, py, 12, 6, 2 * t, 0.05f, s);
    c.fill(ship, Paint::linear((px + 4.8f) * s, (py + 10) * s, (px - 4.8f) * s, (py - 10) * s,
                               rgb(100, 255, 255), rgb(60, 165, 180)));

    // Translations accumulate, so the shake is undone here to keep the vignette and HUD steady.
    c.translate(-sx, -sy);

    // Vignette.
    const float diagonal = std::sqrt(hw * hw + hh * hh);
    Path& vignette = fresh(0);
    vignette.rect(-hw, -hh, 2 * hw, 2 * hh);
    c.fill(vignette, Paint::radial(0, 0, 0.55f * diagonal, diagonal, rgb(0, 0, 10, 0), rgb(0, 0, 10, 130)));
    // With HudInLayer the layer stays open, so the HUD is drawn at the playfield's pixel scale;
    // with None it closes here and the HUD gets the window's pixels.
    if (end_screen != EndScreen::HudInLayer) c.end_layer();
    draw_hud();
    if (end_screen == EndScreen::None) return;
    c.end_layer();
    hud::State results;
    results.phase = hud::Phase::GameOver;
    results.score = results.best = 123450;
    results.style = "RUSHER";
    results.phases = {{"VERSE", 3}, {"BOSS", 1}};
    results.routes = {{"RUSH", 2}, {"WIRE", 1}};
    hud::render_end_screen(c, {480, 360}, s, results);
  }

  void draw_hud() {
    const float t = static_cast<float>(frame) / 60.0f;
    using canvas::Align;
    // The score grows by 10 per frame, so this text differs from one frame to the next.
    text(24, 24, 34, Align::Left, std::to_string(123450 + frame * 10), rgb(240, 230, 200));
    text(936, 24, 16, Align::Right, "BEST " + std::to_string(200000), rgb(180, 180, 200, 220));
    Path& lives = fresh(0);
    for (int i = 0; i < 3; ++i) lives.circle((936 - 20.0f * i - 480) * s, (54 - 360) * s, 6 * s);
    c.fill(lives, Paint::solid(rgb(80, 220, 240, 230)));
    text(936, 66, 12.8f, Align::Right, "1UP IN 4550", rgb(150, 170, 190, 200));
    for (int k = 0; k < 3; ++k)
      bar(922 - 18.0f * k, 88, 12, 7, k < 2 ? rgb(255, 210, 90, 235) : rgb(70, 70, 90, 180));
    text(878, 85, 12.8f, Align::Right, "POWER IN 12", rgb(150, 150, 170, 200));
    text(204, 38, 19.2f, Align::Left, "x4", rgb(255, 210, 90));
    const char* labels[4] = {"COMBAT", "GRAZING", "KILLING", "HOLDING FIRE"};
    const char* routes[4] = {"", "WIRE", "RUSH", "BRIDGE"};
    // Rows are 38.8 apart with fills of 48, 72, 96 and 120 out of 160. The first row has no route,
    // so it skips the name and the mark at 60 percent.
    for (int j = 0; j < 4; ++j) {
      const float y = 68 + 38.8f * j;
      text(24, y, 12.8f, Align::Left, labels[j], rgb(150, 150, 170, 200));
      bar(24, y + 16.8f, 160, 6, rgb(60, 60, 80, 200));
      bar(24, y + 16.8f, 160 * (0.3f + 0.15f * j), 6, rgb(230, 90, 110));
      if (j > 0) {
        text(184, y, 12.8f, Align::Right, routes[j], rgb(255, 140, 70, 100));
        bar(24 + 160 * 0.6f, y + 13.8f, 1.5f, 12, rgb(230, 230, 245, 110));
      }
    }
    text(24, 227.2f, 12.8f, Align::Left, "SECTION", rgb(150, 150, 170, 200));
    text(24, 242, 16, Align::Left, "RUSH", rgb(255, 140, 70));
    text(24, 262.4f, 12.8f, Align::Left, "NEXT SONG \xE2\x86\x92 WIRE", rgb(150, 220, 255, 200));
    const std::string narration = "They built the city to listen. Nobody asked what it would hear.";
    // Reveals one more character every two frames, from 20 to the full 63, then starts again after
    // 88 frames. The text is plain ASCII, so a cut cannot split a character.
    text(480, 656, 16, Align::Center, narration.substr(0, 20 + (frame / 2) % 44), rgb(220, 215, 235, 230));
    for (int k = 0; k < 8; ++k) {
      const float level = 0.2f + 0.1f * std::sin(t * 3 + k);
      // The top moves with the level while the bottom stays at 696; heights run from 4.6 to 13.8.
      bar(24 + 15.0f * k, 696 - level * 46, 10, level * 46, rgb(120, 170, 230, 200));
    }
    text(24, 634, 12.8f, Align::Left, "MIX", rgb(150, 150, 170, 200));
  }
};

}  // namespace

void draw_crowded_frame(canvas::Canvas& c, canvas::FontId font, int width, int height, int frame,
                        float pixel_scale, EndScreen end_screen) {
  // The smaller ratio keeps the whole design space visible: 1920 x 1080 gives min(2, 1.5) = 1.5.
  const float s = std::min(static_cast<float>(width) / 960.0f, static_cast<float>(height) / 720.0f);
  // Kept per thread between calls, so path memory is reused across frames and canvases, and
  // threads drawing at once do not share it.
  static thread_local Paths paths;
  Scene{c, font, s, frame, paths, pixel_scale, end_screen}.draw(width, height);
}

}  // namespace bench
