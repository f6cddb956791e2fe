// The actors of play: enemies and their kinds, the ship's shots, enemy bullets, particles and rings.
// Plain records stored in the lists of `Game`; the rules that move them live in game/combat.
#pragma once

#include <cstdint>

#include "canvas/canvas.h"
#include "game/vec2.h"

namespace game {

// The four enemy kinds. Their constants are in `kind_info`.
enum class Kind : std::uint8_t { Drifter = 0, Weaver = 1, Diver = 2, Gunner = 3 };

inline constexpr int kKindCount = 4;

// Per-kind constants. Radii are in design units; the tests compare them squared with a strict "less than".
struct KindInfo {
  std::uint8_t hp;       // hit points at spawn
  std::uint32_t cost;    // wave budget cost
  float spawn_y;         // y at spawn (just above the top edge)
  float body_radius;     // shots hit within body_radius + 4 × shot radius
  float ship_radius;     // the ship is hit within this distance
  float graze_radius;    // the ship grazes the enemy within this distance
  canvas::Color colour;  // colour of the kill particles (alpha 1)
};

const KindInfo& kind_info(Kind kind);

// An enemy. `vel` is used by Divers only and stays (0, 0) until they lock on.
struct Enemy {
  Vec2 pos;
  Vec2 vel;
  float age = 0;     // seconds alive (scaled time)
  float phase = 0;   // 0.371 × spawn x; desynchronises sways and volleys
  float home_x = 0;  // spawn x; Weavers sway around it
  std::uint8_t hp = 1;
  Kind kind = Kind::Drifter;
  bool grazed = false;  // an enemy is grazed at most once
};

// One of the ship's shots. Level 0 is a spread shot, 1 to 3 a charged shot.
struct Bullet {
  Vec2 pos;
  Vec2 vel;
  std::uint8_t level = 0;

  // Damage dealt on a hit: level 0 → 1, 1 → 5, 2 → 12, 3 or more → 25.
  std::uint32_t damage() const;
  // Collision radius of the shot: 1 + 0.7 × level.
  float radius() const { return 1.0f + 0.7f * static_cast<float>(level); }
};

struct EnemyBullet {
  Vec2 pos;
  Vec2 vel;
  float homing = 0;  // seconds of steering toward the ship left; 0 for a straight bullet
  bool grazed = false;
};

struct Particle {
  canvas::Color colour;
  Vec2 pos;
  Vec2 vel;
  float life = 0;  // seconds left
};

enum class RingKind : std::uint8_t {
  Small = 0,  // purely visual
  Large = 1,  // clears enemy bullets as it grows
};

struct Ring {
  Vec2 pos;
  float age = 0;   // seconds; a negative age delays the ring
  float life = 0;  // seconds
  RingKind kind = RingKind::Small;
};

// Boss states. A state is a name, never a bare number; the values match the stored byte.
enum class BossState : std::uint8_t {
  Destroyed = 0,  // dying: bursts, then the act ends
  Leaving = 1,    // spared: rises away
  Fighting = 2,
  None = 255,
};

}  // namespace game
