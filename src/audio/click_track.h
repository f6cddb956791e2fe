// The calibration click: a short high blip every `period` seconds, played through the game's own output
// so that it reaches the player with the same latency as the music.
//
//   auto clicks = std::make_shared<audio::ClickCounter>();
//   sound.play(std::make_unique<audio::ClickTrack>(0.5, clicks), 0.5f);
//   double heard = audio::heard_seconds(*clicks, sound.output_latency());
//   clicks->stop = true;   // the track ends at its next read
//
// Click k starts at frame k x period of the track (the first at its very first frame). The counter is the
// only link between the audio thread, which advances it, and the game thread, which reads it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "music/system/source.h"

namespace audio {

// Shared between the track (audio thread) and the game thread: relaxed atomics only.
struct ClickCounter {
  std::atomic<std::uint64_t> frames{0};  // frames of the track mixed so far
  std::atomic<bool> stop{false};         // set by the game: the track ends
};

class ClickTrack final : public music::system::Source {
 public:
  ClickTrack(double period_seconds, std::shared_ptr<ClickCounter> counter);
  int channels() const override { return 1; }
  // Never locks or allocates; returns 0 frames (the end) once `stop` is set.
  std::size_t read(std::span<float> out) noexcept override;

 private:
  std::uint64_t period_frames_;
  std::shared_ptr<ClickCounter> counter_;
};

// The seconds of the track the player has heard: its frames mixed less the output's latency (not below 0).
double heard_seconds(const ClickCounter& counter, double output_latency_seconds);

}  // namespace audio
