#include "audio/click_track.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

constexpr double kPitch = 1760;          // Hz: high enough to cut through, low enough not to hurt
constexpr double kDecay = 0.004;         // seconds for the blip to fall to 1/e
constexpr std::uint64_t kLength = 1024;  // frames of each blip (about 23 ms)

}  // namespace

ClickTrack::ClickTrack(double period_seconds, std::shared_ptr<ClickCounter> counter)
    : period_frames_(std::max<std::uint64_t>(
          static_cast<std::uint64_t>(std::llround(period_seconds * music::system::kSampleRate)), kLength)),
      counter_(std::move(counter)) {}

std::size_t ClickTrack::read(std::span<float> out) noexcept {
  if (counter_->stop.load(std::memory_order_relaxed)) return 0;
  const std::uint64_t start = counter_->frames.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t n = (start + i) % period_frames_;
    if (n >= kLength) {
      out[i] = 0;
      continue;
    }
    const double t = static_cast<double>(n) / music::system::kSampleRate;
    out[i] = static_cast<float>(std::sin(2 * M_PI * kPitch * t) * std::exp(-t / kDecay));
  }
  counter_->frames.store(start + out.size(), std::memory_order_relaxed);
  return out.size();
}

double heard_seconds(const ClickCounter& counter, double output_latency_seconds) {
  const double mixed =
      static_cast<double>(counter.frames.load(std::memory_order_relaxed)) / music::system::kSampleRate;
  return std::max(mixed - output_latency_seconds, 0.0);
}

}  // namespace audio
