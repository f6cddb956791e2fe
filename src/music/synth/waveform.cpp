/*
 * Computes the standard waveforms as pure functions of an angle and samples one cycle of them into
 * tables. One private lookup maps names to functions; the name check and the table builder both go
 * through it, so they accept the same names. Pulse tables are filled directly from the duty.
 */
#include "music/synth/waveform.h"

#include <cmath>
#include <numbers>

namespace music::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Cycle fraction, truncated toward zero: negative angles give negative fractions.
float cycle_fraction(float angle) {
  const float cycles = angle / static_cast<float>(kTwoPi);
  return cycles - std::trunc(cycles);
}

}  // namespace

float sine_wave(float angle) {
  return std::sin(angle);
}

float saw_wave(float angle) {
  return 2.0f * cycle_fraction(angle) - 1.0f;
}

float hill_wave(float angle) {
  return 2.0f * std::fabs(std::sin(angle / 2.0f)) - 1.0f;
}

float triangle_wave(float angle) {
  // From p = 0 the pieces join without a jump: up to 1 at 0.25, down to −1 at 0.75, where the last
  // two formulas agree, then back towards 0.
  const float p = cycle_fraction(angle);
  if (p < 0.25f) return 4.0f * p;
  if (p < 0.75f) return 2.0f - 4.0f * p;
  return 4.0f * p - 4.0f;
}

float hard_square_wave(float angle) {
  return cycle_fraction(angle) < 0.5f ? 1.0f : -1.0f;
}

float soft_square_wave(float angle) {
  // The result stays within ±0.5: at s = 1 it is 1.5/3.
  const float s = std::sin(angle);
  return 1.5f * s / (1.0f + 2.0f * std::fabs(s));
}

namespace {
using WaveFn = float (*)(float);

WaveFn waveform_by_name(std::string_view name) {
  if (name == "saw") return saw_wave;
  if (name == "sine") return sine_wave;
  if (name == "hill") return hill_wave;
  if (name == "triangle") return triangle_wave;
  if (name == "hard_square") return hard_square_wave;
  if (name == "soft_square") return soft_square_wave;
  return nullptr;
}
}  // namespace

bool is_standard_waveform(std::string_view name) {
  return waveform_by_name(name) != nullptr;
}

std::optional<Wavetable> standard_waveform(std::string_view name, std::size_t size) {
  const WaveFn fn = waveform_by_name(name);
  if (!fn) return std::nullopt;
  Wavetable table(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The last entry lies one step short of 2π, because readers wrap from it to entry 0.
    table[i] = fn(static_cast<float>(static_cast<double>(i) * kTwoPi / static_cast<double>(size)));
  }
  return table;
}

Wavetable pulse_table(float duty, std::size_t size) {
  Wavetable table(size);
  for (std::size_t i = 0; i < size; ++i) {
    // With duty 0.25 and size 256, entries 0 to 63 are 1 and entry 64 is already −1.
    table[i] = static_cast<float>(i) / static_cast<float>(size) < duty ? 1.0f : -1.0f;
  }
  return table;
}

}  // namespace music::synth
