// One-shot sounds: short sounds the game plays directly on the sound system, synthesized live.
//
// - `sound_oneshot` builds a Voice of a document sound (or a default instrument) for one plain note;
//   `sound_oneshot_varied` gives every call its own variation seed from the process-wide counter.
// - `sequence` renders a chain of sine beeps, the fallback when no stinger bank is loaded.
// - `VoiceSource` plays a Voice through SoundSystem::play.
//
// Thread safety: the builders may run on any thread; the only shared state is the seed counter, bumped
// with an atomic fetch-and-add. A VoiceSource is built on the game thread and drained on the audio thread
// (a Voice never allocates while drawing samples).
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/synth/dc_blocker.h"
#include "music/synth/voice.h"
#include "music/system/source.h"
#include "util/result.h"

namespace music::system {

// Gives every varied one-shot its own seed; starts at 0 and wraps.
extern std::atomic<std::uint32_t> ONESHOT_SEED;

// A voice of `sound_name` at `pitch` semitones (0 = 440 Hz, equal temperament) held for `duration`
// seconds, then released. Variation (detune, volume jitter) from `seed`. UnknownSound when the sound
// has neither a harmonic nor noise (a sample-only sound cannot be played this way).
util::Result<synth::Voice, render::PlayerError> sound_oneshot(const render::SoundBank& bank,
                                                              std::string_view sound_name, float pitch,
                                                              float duration, std::uint32_t seed);
// As sound_oneshot, with the next value of ONESHOT_SEED.
util::Result<synth::Voice, render::PlayerError> sound_oneshot_varied(const render::SoundBank& bank,
                                                                     std::string_view sound_name, float pitch,
                                                                     float duration);

// One beep of a sequence: frequency in Hz, length in seconds (finite, not negative).
struct Tone {
  float frequency = 0;
  float seconds = 0;
};
// Mono 44,100 Hz samples of the tones one after another, without gaps.
std::vector<float> sequence(std::span<const Tone> steps);

// A mono source drawing a Voice until it ends, through the DC blocker every rendered sound passes.
class VoiceSource final : public Source {
 public:
  explicit VoiceSource(synth::Voice voice) : voice_(std::move(voice)) {}
  int channels() const override { return 1; }
  std::size_t read(std::span<float> out) noexcept override {
    const std::size_t n = voice_.fill(out);
    dc_.run(out.first(n));
    return n;
  }

 private:
  synth::Voice voice_;
  synth::DcBlocker dc_;
};

}  // namespace music::system
