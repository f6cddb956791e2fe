/*
 * Translates between a curve's two ease flags and its word; the four words cover all four flag
 * combinations, so each name converts back to the same curve.
 */
#include "music/track/wave_point.h"

namespace music::track {

std::string_view curve_name(Curve curve) {
  if (curve.ease_in && curve.ease_out) return "ease";
  if (curve.ease_in) return "ease-in";
  if (curve.ease_out) return "ease-out";
  return "linear";
}

std::optional<Curve> curve_from_name(std::string_view word) {
  if (word == "linear") return Curve::linear();
  if (word == "ease-in") return Curve::in();
  if (word == "ease-out") return Curve::out();
  if (word == "ease") return Curve::ease();
  return std::nullopt;
}

}  // namespace music::track
