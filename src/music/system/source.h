// Sources: what the output plays.
//
// A source is pulled on the audio thread, a block of interleaved frames at a time. Its `read` must not
// lock, wait, allocate or free (see retire.h for letting go of memory). Sources of any channel count and
// any rate are converted by the output: mono is played on both sides, the rate is interpolated.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "util/sample_rate.h"

namespace music::system {

using util::kSampleRate;

class Source {
 public:
  virtual ~Source() = default;
  virtual int channels() const = 0;                        // 1 or more
  virtual int sample_rate() const { return kSampleRate; }  // frames per second, above 0
  // Fills `out` (a whole number of frames, interleaved) and returns the frames written. Fewer frames
  // than asked means the source has ended; it is not read again.
  virtual std::size_t read(std::span<float> out) noexcept = 0;
  // Moves the play position to `seconds` from the start. False when the source cannot seek.
  virtual bool try_seek(double seconds) noexcept {
    (void)seconds;
    return false;
  }
};

// A finished buffer played once: mono or interleaved stereo (or any channel count).
class BufferSource final : public Source {
 public:
  BufferSource(std::vector<float> samples, int channels, int sample_rate = kSampleRate)
      : samples_(std::move(samples)), channels_(channels < 1 ? 1 : channels), rate_(sample_rate) {}
  int channels() const override { return channels_; }
  int sample_rate() const override { return rate_; }
  std::size_t read(std::span<float> out) noexcept override;
  bool try_seek(double seconds) noexcept override;

 private:
  std::vector<float> samples_;
  int channels_;
  int rate_;
  std::size_t position_ = 0;  // sample index, a multiple of channels_
};

}  // namespace music::system
