// Ducking: while a taunt is sung, the music under it steps back so the voice sits above it.
//
// A stinger sung by a voice carries how long it sounds (up to its last syllable). The mixer then lowers
// the sum of the song's layers by kDuckDb, reaching it as the voice starts (a kDuckDownSeconds ramp),
// holds it while the voice sounds and comes back over kDuckUpSeconds after its last syllable. Stingers
// and the voice itself are never ducked (nor the one-shot sounds, which never pass through the mixer). The
// amount and the times live here and nowhere else; the voice's own level is its sound's "@volume" in the
// stinger bank ("orc"). Chosen by measurement: with the music 10 dB down and the orc at 0.9, each taunt is
// sung 5.5 to 7.5 LU above a steady layer as loud as the loudest song (tests/audio/stingers_test.cpp) and
// 5.6 to 7.1 LU above the music of a real run; at 6 dB and 0.6 it sat 0.5 LU under it.
//
// Audio thread: `Duck` is a plain value stepped once per frame; it never allocates. Its counters are
// relative (frames from now), so the song loop and the hand-over to the next song carry it unchanged.
#pragma once

#include <cstdint>
#include <span>

namespace music::mixer {

inline constexpr float kDuckDb = -10.0f;
inline constexpr float kDuckGain = 0.31622777f;  // 10^(-10/20)
inline constexpr double kDuckDownSeconds = 0.050;
inline constexpr double kDuckUpSeconds = 0.400;
// A voice is sounding while its buffer rises above -60 dBFS.
inline constexpr float kVoiceFloor = 0.001f;

// Frames of an interleaved stereo buffer up to and including the last one above kVoiceFloor.
std::uint64_t sounding_frames(std::span<const float> stereo) noexcept;

struct Duck {
  float gain = 1.0f;       // applied to the song's layers
  std::uint64_t wait = 0;  // frames before the ramp down starts
  std::uint64_t hold = 0;  // frames the music then stays down (ramp down included)

  // A voice starting in `delay` frames and sounding for `frames`: the music is down when it starts and
  // stays down until it ends; overlapping voices merge into one stretch.
  void add_voice(std::uint64_t delay, std::uint64_t frames) noexcept;
  // One frame: returns the gain for it.
  float step() noexcept;
};

}  // namespace music::mixer
