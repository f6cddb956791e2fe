// music::system: the sound system, the connection to the audio output.
//
// A `SoundSystem` has one of three backends:
// - the default output device (SDL2) in its default configuration: 44,100 Hz stereo float samples are
//   handed to SDL, which converts them to whatever the device wants. When the device goes away or a new
//   default device appears, the system reopens the default device and playback goes on.
// - an offline output, pulled by hand (`OfflineOutput::pull`): the same source mixer and sinks, run on
//   the caller's thread, deterministic and faster than real time. Tests and tools use it.
// - none (silent): every `play` is dropped and no sink can be made.
//
// Everything plays through the platform source mixer (source_mixer.h): one-shot sources with an
// amplitude factor (`play`) and output sinks that take one source each (`create_sink`).
//
// Thread safety: create, move and destroy a SoundSystem on one thread (the game thread). `play` and
// `create_sink` may be called from any thread. The audio thread only runs the source mixer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "music/system/source.h"
#include "music/system/source_mixer.h"
#include "util/result.h"

namespace music::system {

// The buffer size asked of the output device, in frames: the output latency players hear.
inline constexpr std::uint32_t kDeviceBufferFrames = 1024;

// Opening the output device failed.
struct SoundSystemError {
  std::string platform_message;
  std::string message() const { return "audio device initialization failed: " + platform_message; }
};

struct Backend;

// A handle on the offline output of a SoundSystem; copies share the output. Pull from one thread at a time.
class OfflineOutput {
 public:
  // Mixes the next out.size()/2 frames into `out` (interleaved stereo, 44,100 Hz).
  void pull(std::span<float> out);
  // Mixes and returns the next `frames` frames.
  std::vector<float> pull(std::size_t frames);
  std::uint64_t frames_pulled() const;  // frames mixed so far

 private:
  friend class SoundSystem;
  explicit OfflineOutput(std::shared_ptr<Backend> b) : backend_(std::move(b)) {}
  std::shared_ptr<Backend> backend_;
};

class SoundSystem {
 public:
  // Creation
  // The default output device; on failure the error is discarded and the system is silent.
  static SoundSystem open();
  // The default output device, or the reason it could not be opened.
  static util::Result<SoundSystem, SoundSystemError> try_open();
  // An offline output; `latency_frames` is reported as its buffer size (0: unknown, latency 0) and, like a
  // device's buffer, is the block in which the mix is pulled: the mixer runs up to one buffer ahead of what
  // `pull` has handed out. The headless game uses kDeviceBufferFrames so that it takes the player's path.
  static SoundSystem offline(std::uint32_t latency_frames = 0);
  // No output at all.
  static SoundSystem silent();

  SoundSystem(SoundSystem&&) noexcept;
  SoundSystem& operator=(SoundSystem&&) noexcept;
  ~SoundSystem();

  // State
  bool has_output() const;  // false for a silent system
  // Buffer frames / sample rate when the output states a buffer size, else 0 (and 0 when silent).
  double output_latency() const;
  // The offline output, for an offline system only.
  std::optional<OfflineOutput> offline_output() const;

  // Playing
  // Plays `source` once to its end alongside everything else, each sample times `amplitude`. Dropped
  // when there is no output. Nothing can be stopped later.
  void play(std::unique_ptr<Source> source, float amplitude = 1.0f);
  // A new output sink playing `source`; nothing when there is no output.
  std::optional<Sink> create_sink(std::unique_ptr<Source> source);

 private:
  explicit SoundSystem(std::shared_ptr<Backend> b) : backend_(std::move(b)) {}
  std::shared_ptr<Backend> backend_;
};

}  // namespace music::system
