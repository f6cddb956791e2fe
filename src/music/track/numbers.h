// Number readers shared by every block parser. Each failure is a Line error on `line`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "music/track/error.h"
#include "util/result.h"

namespace music::track {

// A decimal float as a standard float parser reads it ("1", "-0.5", "+2", "1e3", "inf", "nan");
// "invalid number for {label}: '{text}'".
util::Result<float, ParseError> parse_float(std::string_view text, std::string_view label, std::size_t line);
// An unsigned 32-bit integer above 0; "invalid positive integer for {label}: '{text}'".
util::Result<std::uint32_t, ParseError> parse_positive(std::string_view text, std::string_view label,
                                                       std::size_t line);
// "true", "on", "yes" / "false", "off", "no"; "invalid bool for {label}: '{text}'".
util::Result<bool, ParseError> parse_bool(std::string_view text, std::string_view label, std::size_t line);
// Reads words[at] as a float and advances `at`; `missing_message` when there is no word left.
util::Result<float, ParseError> parse_next_float(std::span<const std::string_view> words, std::size_t& at,
                                                 std::string_view label, std::string_view missing_message,
                                                 std::size_t line);

// A beat position or length: a finite number within ±kMaxBeat (limits.h);
// "{label} '{text}' is past the largest beat position (65536)".
util::Result<float, ParseError> parse_beat(std::string_view text, std::string_view label, std::size_t line);
// A pitch in semitones: a finite number within ±kMaxPitch;
// "{label} '{text}' is past the largest pitch (256 semitones)".
util::Result<float, ParseError> parse_pitch(std::string_view text, std::string_view label, std::size_t line);
// Any float that must be finite; "{label} '{text}' is not a finite number".
util::Result<float, ParseError> parse_finite(std::string_view text, std::string_view label, std::size_t line);
// Ends a block whose notes would pass kMaxNotesPerBlock: "more than 20000 notes in one block".
util::Result<void, ParseError> check_note_count(std::size_t notes, std::size_t line);

// Plain readers without error text.
std::optional<float> read_float(std::string_view text);
// Digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> read_u32(std::string_view text);

// The canonical text of a number: the shortest text that reads back to the same float, whole
// numbers without a fraction ("8", "0.25", "-inf", "nan").
std::string format_float(float value);

}  // namespace music::track
