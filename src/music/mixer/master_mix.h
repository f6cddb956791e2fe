// music::mixer::MasterMix: the one piece of the music engine on the audio output thread.
//
// A stereo 44,100 Hz source with no fixed length. It plays the pre-rendered buffers of the current song's
// layers from one position, applies the live layer volumes from the SharedMix with one-pole smoothing,
// adds stingers that arrive through a channel at an absolute frame, applies the master volume and a soft
// clipper, meters every layer and the master every 1,024 frames, loops the song or, at the follower
// switch frame, hands over sample-exactly to the next song's mixer that arrives through a second channel.
// A follower may name a frame of its own before the end (a bar line): it then takes over there, and the
// tail it carries (the outgoing song's releases and effect tails past that line) rings on in it.
// Under a sung stinger the song's layers duck (duck.h); stingers sounding at the hand-over play on in the
// next song's mixer.
//
// Ownership: built on the game thread or a song-preparation thread, then handed to an output sink; from
// then on only the audio thread touches it, through `read`/`next_sample`/`try_seek`. It never locks, waits,
// allocates or frees: stinger buffers, channel nodes and replaced mixers are retired (music/system/retire.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "music/mixer/duck.h"
#include "music/mixer/shared_mix.h"
#include "music/system/channel.h"
#include "music/system/source.h"

namespace music::mixer {

// One layer in the mix: an interleaved stereo buffer and a play position.
struct MixerLayer {
  // `loop_start_frame` and `start_frame` in frames. The loop start is clamped to the buffer; a start past
  // the end of a looping layer wraps into its loop; the position is clamped to the buffer.
  MixerLayer(std::vector<float> buffer, bool looping, std::uint64_t loop_start_frame,
             std::uint64_t start_frame);

  // Moves to frame `frame`, wrapped into the loop and clamped as in the constructor.
  void place(std::uint64_t frame);
  // A looping layer whose loop keeps at least one frame never finishes.
  bool loop_usable() const { return looping && buffer.size() >= loop_start + 2; }
  bool finished() const { return !loop_usable() && buffer.size() < position + 2; }

  bool looping = false;
  std::size_t loop_start = 0;  // sample index into the interleaved buffer
  std::vector<float> buffer;
  std::size_t position = 0;  // sample index, always even
};

// A stinger on its way to the mixer: a stereo buffer and the absolute mixer frame at which it starts.
// A sung stinger gives how many of its frames the voice sounds; the song's layers duck under them
// (music/mixer/duck.h). 0: the music is not ducked.
struct PendingStinger {
  std::unique_ptr<std::vector<float>> buffer;
  std::uint64_t start_frame = 0;
  std::uint64_t duck_frames = 0;
};

struct SongLoop {
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
};

class MasterMix;
using StingerSender = system::Sender<PendingStinger>;
using StingerReceiver = system::Receiver<PendingStinger>;
using FollowerSender = system::Sender<std::unique_ptr<MasterMix>>;
using FollowerReceiver = system::Receiver<std::unique_ptr<MasterMix>>;

// Passes magnitudes up to 0.8; above, 0.8 + 0.2 tanh((m - 0.8) / 0.2), sign kept. Never reaches 1.
float soft_clip(float x) noexcept;

class MasterMix final : public system::Source {
 public:
  static constexpr std::size_t kMeterWindow = 1024;      // frames per published level
  static constexpr float kSmoothing = 0.005f;            // one-pole step per frame toward the target volume
  static constexpr std::size_t kMaxActiveStingers = 64;  // more at once are dropped

  // Current volumes start at the shared layer volumes; the shared position is set to `start_frame`.
  // When the follower has not arrived by `follower_switch` while one is expected, the song holds: it goes
  // back `hold_frames` (its last bar) and plays them again, so the follower comes in on a bar line, one
  // bar later, instead of after a gap. 0 holds nothing: the layers run on, or out.
  MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared, std::uint64_t start_frame,
            std::optional<SongLoop> song_loop, std::optional<std::uint64_t> follower_switch,
            StingerReceiver stingers, FollowerReceiver followers, std::uint64_t hold_frames = 0);
  ~MasterMix() override;

  int channels() const override { return 2; }
  // Whole frames; fewer than asked once the mixer has ended.
  std::size_t read(std::span<float> out) noexcept override;
  // One sample, left then right; nothing once the mixer has ended.
  std::optional<float> next_sample() noexcept;
  // Moves every layer and the position to `seconds`; always succeeds.
  bool try_seek(double seconds) noexcept override;

  // As a follower: take over from the mixer that plays now on its frame `frame` instead of at its end.
  // Called before the mixer is sent.
  void take_over_at(std::uint64_t frame);
  // As a follower: `tail` (stereo) sounds from the first frame on, unscaled, like a stinger already
  // under way. Called before the mixer is sent.
  void carry_tail(std::unique_ptr<std::vector<float>> tail);

  bool ended() const;
  std::uint64_t position_frames() const;
  const SharedMix& shared() const;

  struct State;

 private:
  bool compute_frame(float& left, float& right) noexcept;
  std::unique_ptr<State> state_;
};

}  // namespace music::mixer
