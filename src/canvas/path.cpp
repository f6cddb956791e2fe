/*
 * Appends each step as a verb and its coordinates to two arrays, which a reader walks together,
 * advancing by coord_count for each verb.
 */
#include "canvas/path.h"

namespace canvas {

void Path::move_to(float x, float y) {
  verbs_.push_back(Verb::MoveTo);
  coords_.insert(coords_.end(), {x, y});
}

void Path::line_to(float x, float y) {
  verbs_.push_back(Verb::LineTo);
  coords_.insert(coords_.end(), {x, y});
}

void Path::quad_to(float cx, float cy, float x, float y) {
  verbs_.push_back(Verb::QuadTo);
  coords_.insert(coords_.end(), {cx, cy, x, y});
}

void Path::close() {
  verbs_.push_back(Verb::Close);
}

// TessellatingCanvas recognises a full-view backdrop by exactly this sequence of five verbs, so
// changing it would disable that shortcut.
void Path::rect(float x, float y, float w, float h) {
  move_to(x, y);
  line_to(x + w, y);
  line_to(x + w, y + h);
  line_to(x, y + h);
  close();
}

void Path::ellipse(float cx, float cy, float rx, float ry) {
  verbs_.push_back(Verb::Ellipse);
  coords_.insert(coords_.end(), {cx, cy, rx, ry});
}

void Path::clear() {
  verbs_.clear();
  coords_.clear();
}

}  // namespace canvas
