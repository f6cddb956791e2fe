// Comparing canonical texts written by the writer.
//
// The writer guarantees that parsing written text gives back the same values. Pitch contours are
// the one place where that holds only up to float rounding: a contour is stored as segments and
// written as curve points, and the conversion each way rounds. This compares two canonical texts
// token by token, numbers within a relative 1e-4.
#pragma once

#include <string_view>

namespace music::track {

bool texts_match_within_rounding(std::string_view a, std::string_view b);

}  // namespace music::track
