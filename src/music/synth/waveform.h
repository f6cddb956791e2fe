// Waveforms and 256-entry wavetables: the oscillators every voice reads.
//
// A waveform is a function of an angle in radians (one cycle = 2π). Voices never call the waveform
// functions per sample: they read a table of one cycle with linear interpolation, so a sine, a drawn
// wave and a pulse all cost the same at run time.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/sample_rate.h"

namespace music::synth {

// One cycle of samples. An empty table is legal and reads as silence.
using Wavetable = std::vector<float>;

// Size of every table this engine builds.
inline constexpr std::size_t kTableSize = 256;

using util::kSampleRate;

// ---- Standard waveforms (angle in radians, any sign) ----
float sine_wave(float angle);
float saw_wave(float angle);   // 2p − 1, p the truncated cycle fraction (negative for negative angles)
float hill_wave(float angle);  // 2·|sin(a/2)| − 1
float triangle_wave(float angle);
float hard_square_wave(float angle);  // 1 in the first half cycle, else −1
float soft_square_wave(float angle);  // 1.5·s/(1 + 2|s|), s = sin a

// True for "saw", "sine", "hill", "triangle", "hard_square", "soft_square".
bool is_standard_waveform(std::string_view name);

// ---- Tables ----
// Entry i is the named waveform at angle i·2π/size; nothing for any other name.
std::optional<Wavetable> standard_waveform(std::string_view name, std::size_t size);

// Entry i is 1 when i/size < duty, else −1.
Wavetable pulse_table(float duty, std::size_t size);

// Reads a table at a phase in radians (any sign, any size), interpolating linearly between
// neighbouring entries and wrapping from the last entry to the first. An empty table gives 0.
// Inline: voices call it for every harmonic of every sample.
inline float table_sample(const Wavetable& table, double phase) {
  if (table.empty()) return 0.0f;
  const std::size_t size = table.size();
  // Reduce in table units: c in [0, size). floor() keeps negative phases on the same cycle grid as a
  // remainder-then-add-2π reduction, so phase and phase + 2π read the same value.
  constexpr double kCyclesPerRadian = 0.15915494309189535;  // 1/2π
  const double n = static_cast<double>(size);
  const double cycles = phase * kCyclesPerRadian;
  const double c = (cycles - std::floor(cycles)) * n;
  std::size_t i = c > 0.0 ? static_cast<std::size_t>(c) : 0;
  if (i >= size) i = size - 1;
  const std::size_t j = i + 1 == size ? 0 : i + 1;
  const float a = table[i];
  const float frac = static_cast<float>(c - static_cast<double>(i));
  // One rounding, as a fused multiply-add would give: the float product is exact in double.
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(table[j] - a) * frac);
}

}  // namespace music::synth
