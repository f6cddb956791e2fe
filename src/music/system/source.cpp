/*
 * Serves a sample buffer as whole frames from one shared position, which reading advances and
 * seeking replaces.
 */
#include "music/system/source.h"

#include <algorithm>
#include <cmath>

namespace music::system {

std::size_t BufferSource::read(std::span<float> out) noexcept {
  const auto ch = static_cast<std::size_t>(channels_);
  std::size_t frames = std::min(out.size() / ch, (samples_.size() - position_) / ch);
  std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), frames * ch, out.begin());
  position_ += frames * ch;
  return frames;
}

bool BufferSource::try_seek(double seconds) noexcept {
  const auto ch = static_cast<std::size_t>(channels_);
  double frame = std::floor(std::max(seconds, 0.0) * rate_);
  std::size_t total = samples_.size() / ch;
  // A target past the end lands on the end, so the next read returns 0 frames; comparing as double
  // avoids casting a huge value.
  position_ = (frame >= static_cast<double>(total) ? total : static_cast<std::size_t>(frame)) * ch;
  return true;
}

}  // namespace music::system
