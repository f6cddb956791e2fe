// Path: a list of sub-paths built from moves, lines, quadratic curves, closes and ellipses.
//
// A plain value that the drawing code fills up and hands to Canvas::fill or Canvas::stroke. Building
// several at once is how one look is batched: all bullets of one colour go into one path, drawn once.
// clear() keeps the capacity, so a Path reused every frame stops allocating after the first frames.
//
// Coordinates are the canvas's (pixels before the transform). Nothing is flattened or transformed here:
// the canvas does that when the path is drawn.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace canvas {

enum class Verb : std::uint8_t {
  MoveTo,   // 2 coordinates: x, y (starts a sub-path)
  LineTo,   // 2: x, y
  QuadTo,   // 4: control x, y, end x, y
  Close,    // 0: closes the current sub-path back to its start
  Ellipse,  // 4: centre x, y, radius x, y (a closed sub-path of its own)
};

// How many coordinates follow a verb in Path::coords().
constexpr int coord_count(Verb v) {
  switch (v) {
    case Verb::MoveTo:
    case Verb::LineTo:
      return 2;
    case Verb::QuadTo:
    case Verb::Ellipse:
      return 4;
    case Verb::Close:
      return 0;
  }
  return 0;
}

class Path {
 public:
  // A line or curve without a preceding move starts a sub-path at its first point (as in HTML canvas).
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void close();
  void rect(float x, float y, float w, float h);  // move, three lines, close
  void ellipse(float cx, float cy, float rx, float ry);
  void circle(float cx, float cy, float r) { ellipse(cx, cy, r, r); }

  void clear();  // empties the path, keeping its memory
  bool empty() const { return verbs_.empty(); }

  std::span<const Verb> verbs() const { return verbs_; }
  std::span<const float> coords() const { return coords_; }  // coord_count(verb) per verb, in order

  bool operator==(const Path&) const = default;

 private:
  std::vector<Verb> verbs_;
  std::vector<float> coords_;
};

}  // namespace canvas
