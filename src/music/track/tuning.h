// Tunings: "# Tunings" blocks. A list of frequency ratios repeated every `period`.
//
//   ## pentatonic          ## et19
//   1                      equal 19
//   6/5
//   4/3                    "period 3" sets the repetition ratio (default 2, the octave)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "music/document/error.h"
#include "music/document/outline.h"
#include "music/document/section_list.h"
#include "music/track/error.h"
#include "util/result.h"

namespace music::track {

struct Tuning {
  std::vector<float> ratios{1.0f};  // first normalised to 1 (a default Tuning is one step per period;
                                    // the default tuning of layers is Tuning::standard())
  float period = 2.0f;              // frequency ratio of one repetition

  bool operator==(const Tuning&) const = default;

  // Ratios divided by the first (a first of 0 counts as 1); none gives [1].
  static Tuning from_ratios(float period, std::vector<float> ratios);
  // `steps` equal steps of `period`.
  static Tuning equal(std::uint32_t steps, float period);
  // Twelve-tone equal temperament.
  static Tuning standard() { return equal(12, 2.0f); }

  // Frequency ratio of step s (fractional and negative steps interpolate geometrically).
  float ratio(float step) const;

  static util::Result<Tuning, document::ParseError> parse(const std::vector<std::string>& lines);
  static util::Result<Tuning, document::ParseError> parse_nested(const document::Instance& block);
  void serialize(std::string& out) const;
  void rename_references(const document::RenameMap&) {}
};

// n when the tuning is n equal steps of the octave, else nullopt.
std::optional<std::uint32_t> equal_steps(const Tuning& tuning);
util::Result<void, ParseError> apply_tuning_line(Tuning& tuning, std::string_view text, std::size_t line);
// "a/b" or a decimal.
util::Result<float, ParseError> parse_ratio(std::string_view text, std::size_t line);
void normalize_tuning(Tuning& tuning);

}  // namespace music::track
