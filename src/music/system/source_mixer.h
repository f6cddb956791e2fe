// The platform source mixer: sums every playing source into one stereo stream at 44,100 Hz.
//
// Sources reach it in entries: a one-shot entry (played once with an amplitude factor) or a sink entry,
// steered from the game side through a `Sink`. Entries are built on the game side and posted through a
// lock-free queue; `mix` runs on the audio thread (or on the caller's thread for the offline output),
// takes new entries, converts each source to stereo at 44,100 Hz × speed with linear interpolation, and
// retires finished entries so that the game side frees them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "music/system/channel.h"
#include "music/system/source.h"

namespace music::system {

// What a Sink and its entry share; every field is an atomic with one writer.
struct SinkControl {
  std::atomic<bool> paused{false};        // game writes
  std::atomic<bool> stop{false};          // game writes
  std::atomic<float> speed{1.0f};         // game writes; playback rate, 0 holds the source still
  std::atomic<double> seek_seconds{0.0};  // game writes, then bumps seek_generation
  std::atomic<std::uint32_t> seek_generation{0};
  std::atomic<bool> finished{false};  // audio writes: the source has ended or was stopped
};

// The game-side handle of one output sink. Move-only; destroying it stops the source.
class Sink {
 public:
  explicit Sink(std::shared_ptr<SinkControl> control) : control_(std::move(control)) {}
  Sink(Sink&&) noexcept = default;
  Sink& operator=(Sink&& other) noexcept {
    stop();
    control_ = std::move(other.control_);
    return *this;
  }
  ~Sink() { stop(); }

  void pause();
  void resume();
  bool is_paused() const;
  void stop();                   // the source is dropped (freed later on the game side)
  void set_speed(float factor);  // playback rate (1 normal, 0.5 half speed and an octave down), at least 0
  float speed() const;
  bool try_seek(double seconds);  // asks the source to move; the source answers on the audio thread
  bool empty() const;             // true once the sink no longer holds a source

 private:
  std::shared_ptr<SinkControl> control_;
};

class SourceMixer {
 public:
  SourceMixer() = default;
  SourceMixer(const SourceMixer&) = delete;
  SourceMixer& operator=(const SourceMixer&) = delete;
  ~SourceMixer();

  // Game side (any thread): plays `source` once, every sample multiplied by `amplitude`.
  void play(std::unique_ptr<Source> source, float amplitude);
  // Game side: plays `source` through a new sink.
  Sink add_sink(std::unique_ptr<Source> source);

  // Audio side (one thread at a time): overwrites `stereo` (interleaved, whole frames) with the mix.
  void mix(std::span<float> stereo) noexcept;

  struct Entry;

 private:
  void post(std::unique_ptr<Entry> entry);
  detail::MpscQueue incoming_;
  Entry* active_ = nullptr;  // audio side: singly linked list of playing entries
};

}  // namespace music::system
