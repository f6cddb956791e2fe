// Vec2: a position or velocity in design units (the playfield is 960 × 720 with its origin at the centre,
// x to the right, y downwards). Plain value type with the handful of operations the rules need.
#pragma once

#include <cmath>

namespace game {

struct Vec2 {
  float x = 0;
  float y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
  friend constexpr Vec2 operator*(float k, Vec2 a) { return {a.x * k, a.y * k}; }
  constexpr Vec2& operator+=(Vec2 b) { return x += b.x, y += b.y, *this; }
  friend constexpr bool operator==(Vec2 a, Vec2 b) = default;

  // Squared length: collision and graze tests compare squared distances, never roots.
  constexpr float length_squared() const { return x * x + y * y; }
  float length() const { return std::sqrt(length_squared()); }
};

// Squared distance between two points.
constexpr float distance_squared(Vec2 a, Vec2 b) {
  return (a - b).length_squared();
}

// The unit vector at `angle` radians (0 points right, π/2 points down) times `speed`.
inline Vec2 polar(float angle, float speed) {
  return {std::cos(angle) * speed, std::sin(angle) * speed};
}

}  // namespace game
