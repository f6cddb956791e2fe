// music::mixer::SharedMix: what the song player (game thread) and a mixer (audio thread) share.
//
// Every field is an atomic written by one side and read by the other, all with relaxed ordering; floats
// travel as their 32-bit patterns. Nothing here locks or allocates after construction, so every accessor
// is safe on the audio thread and on the game thread alike.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "util/sample_rate.h"

namespace music::mixer {

using util::kSampleRate;

// A level pair as published by a meter: peak magnitude and RMS over the last metering window (1,024
// frames), both linear amplitudes.
struct Levels {
  float peak = 0;
  float rms = 0;
  bool operator==(const Levels&) const = default;
};

// The last published level pair, as one 64-bit atomic so that peak and RMS are always read together.
class Meter {
 public:
  void publish(Levels l) noexcept {
    bits_.store(
        (std::uint64_t{std::bit_cast<std::uint32_t>(l.peak)} << 32) | std::bit_cast<std::uint32_t>(l.rms),
        std::memory_order_relaxed);
  }
  Levels read() const noexcept {
    std::uint64_t b = bits_.load(std::memory_order_relaxed);
    return {std::bit_cast<float>(static_cast<std::uint32_t>(b >> 32)),
            std::bit_cast<float>(static_cast<std::uint32_t>(b))};
  }

 private:
  std::atomic<std::uint64_t> bits_{0};
};

class SharedMix {
 public:
  // One target volume and one zeroed meter per entry of `layer_volumes`; position 0; no follower expected.
  SharedMix(std::span<const float> layer_volumes, float master_volume);
  static std::shared_ptr<SharedMix> make(std::span<const float> layer_volumes, float master_volume) {
    return std::make_shared<SharedMix>(layer_volumes, master_volume);
  }

  std::size_t layer_count() const { return layers_; }

  // Levels and volumes (any thread)
  Levels layer_levels(std::size_t index) const;  // (0, 0) past the end
  float layer_volume(std::size_t index) const;   // 1.0 past the end
  Levels master_levels() const;
  void set_layer_volume(std::size_t index, float volume);  // ignored past the end
  float master_volume() const;
  void set_master_volume(float volume);

  // Position (any thread)
  std::uint64_t position_frames() const { return position_.load(std::memory_order_relaxed); }
  double position() const { return static_cast<double>(position_frames()) / kSampleRate; }  // seconds
  // Frames from the song start that never jump back at a song loop: the start frame plus every frame
  // played since (a seek sets it anew). The beat of a looping song keeps growing with it.
  std::uint64_t elapsed_frames() const { return elapsed_.load(std::memory_order_relaxed); }

  // While set, the mixer never ends on its own, so that a following song can take over.
  bool expects_follower() const { return expects_follower_.load(std::memory_order_relaxed); }
  void set_expects_follower(bool flag) { expects_follower_.store(flag, std::memory_order_relaxed); }
  // Whether the mixer has handed over to its follower (set once, by the mixer, at the switch frame).
  bool handed_over() const { return handed_over_.load(std::memory_order_acquire); }
  // How many times the song held its last bar because the follower was not there at the switch.
  std::uint32_t held_bars() const { return held_bars_.load(std::memory_order_relaxed); }

  // Mixer side
  void publish_position(std::uint64_t frames, std::uint64_t elapsed) {
    position_.store(frames, std::memory_order_relaxed);
    elapsed_.store(elapsed, std::memory_order_relaxed);
  }
  void publish_layer(std::size_t index, Levels l) {
    if (index < layers_) meters_[index].publish(l);
  }
  void publish_master(Levels l) { master_meter_.publish(l); }
  void publish_handed_over() { handed_over_.store(true, std::memory_order_release); }
  void publish_held_bar() { held_bars_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::size_t layers_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> volumes_;
  std::unique_ptr<Meter[]> meters_;
  Meter master_meter_;
  std::atomic<std::uint64_t> position_{0};
  std::atomic<std::uint64_t> elapsed_{0};
  std::atomic<std::uint32_t> master_volume_;
  std::atomic<bool> expects_follower_{false};
  std::atomic<bool> handed_over_{false};
  std::atomic<std::uint32_t> held_bars_{0};
};

}  // namespace music::mixer
