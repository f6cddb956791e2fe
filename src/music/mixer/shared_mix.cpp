/*
 * Keeps layer volumes, the master volume and meters in arrays sized once at construction, and
 * guards each per-layer access by the layer count, so a layer index past the end reads a neutral
 * value or is dropped on a write.
 */
#include "music/mixer/shared_mix.h"

namespace music::mixer {

// `layers_` is declared before both arrays, so it is initialised first and can size them; moving
// it below them in the class would size them from an unset value.
SharedMix::SharedMix(std::span<const float> layer_volumes, float master_volume)
    : layers_(layer_volumes.size()),
      volumes_(std::make_unique<std::atomic<std::uint32_t>[]>(layers_)),
      meters_(std::make_unique<Meter[]>(layers_)),
      master_volume_(std::bit_cast<std::uint32_t>(master_volume)) {
  for (std::size_t i = 0; i < layers_; ++i)
    volumes_[i].store(std::bit_cast<std::uint32_t>(layer_volumes[i]), std::memory_order_relaxed);
}

Levels SharedMix::layer_levels(std::size_t index) const {
  return index < layers_ ? meters_[index].read() : Levels{};
}

float SharedMix::layer_volume(std::size_t index) const {
  return index < layers_ ? std::bit_cast<float>(volumes_[index].load(std::memory_order_relaxed)) : 1.0f;
}

Levels SharedMix::master_levels() const {
  return master_meter_.read();
}

void SharedMix::set_layer_volume(std::size_t index, float volume) {
  if (index < layers_) volumes_[index].store(std::bit_cast<std::uint32_t>(volume), std::memory_order_relaxed);
}

float SharedMix::master_volume() const {
  return std::bit_cast<float>(master_volume_.load(std::memory_order_relaxed));
}

void SharedMix::set_master_volume(float volume) {
  master_volume_.store(std::bit_cast<std::uint32_t>(volume), std::memory_order_relaxed);
}

}  // namespace music::mixer
