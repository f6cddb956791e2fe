// The one sample rate inside the program: the music engine renders and mixes at it, the singer sings at it,
// the sound output asks the device for it, and the tools write their files at it.
#pragma once

namespace util {

inline constexpr int kSampleRate = 44100;  // frames per second

}  // namespace util
