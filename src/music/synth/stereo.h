// Equal-power panning and accumulation of mono sources into interleaved stereo buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace music::synth {

class Voice;

struct PanGains {
  float left = 0.0f;
  float right = 0.0f;
};

// pan in [−1 left, 1 right] (clamped); the angle (pan + 1)·π/4 gives left = cos, right = sin, so the
// centre gives √½ on both sides.
PanGains pan_gains(float pan);

// Adds a mono source into an interleaved stereo buffer (L, R per frame) from start_frame on. The
// buffer grows with zeros as needed. With a limit (a frame count), mixing ends at the first sample
// whose frame reaches it and the rest of the source is never drawn; without one the limit is
// track::kMaxSongFrames, the longest a layer may be, so a saturated start frame mixes nothing.
void mix_mono_into_stereo(std::vector<float>& buffer, std::span<const float> source,
                          std::uint64_t start_frame, float left, float right,
                          std::optional<std::uint64_t> limit = std::nullopt);

// Replaces every NaN and infinite sample with 0: the last guard before a buffer reaches the mixer.
void silence_non_finite(std::span<float> buffer);

// The same for a voice: draws samples from it until it ends or the limit is reached.
void mix_mono_into_stereo(std::vector<float>& buffer, Voice& source, std::uint64_t start_frame, float left,
                          float right, std::optional<std::uint64_t> limit = std::nullopt);

}  // namespace music::synth
