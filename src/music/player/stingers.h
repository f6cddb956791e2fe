// The song player's stingers: phrases of a motif bank laid over the current song on a beat it chooses.
//
// A stinger is asked for a frame of the current mixer (the beat the caller chose, see
// SongPlayer::stinger_slot). The same motif, sound and transposition asked twice for one frame sounds once:
// two kills on one beat are one stinger, not one twice as loud. Rendering never happens on the caller's
// thread: a stinger rendered before (same motif, sound, transposition and tempo) is taken from a cache and
// sent at once, in one of the copies kept ready beside it (made in the background, so that sending one
// allocates no buffer on the caller's thread, where a large allocation can wait milliseconds on the
// renders' memory); any other is rendered in the background and sent when done, to its frame, or, when the
// render missed it, to the next beat. An output that waits for renders (an offline one) waits for it at
// once, so that its runs never depend on the machine's speed. `warm` renders one ahead into the cache.
//
// Thread safety: a StingerSchedule belongs to the song player on the game thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "music/mixer/master_mix.h"
#include "music/mixer/shared_mix.h"
#include "music/render/bank.h"
#include "music/render/error.h"
#include "music/track/layer.h"
#include "music/track/song.h"
#include "util/background_tasks.h"
#include "util/result.h"

namespace music::player {

// What to play: a motif of the bank, the sound that plays it, and its transposition in semitones.
struct StingerAsk {
  std::string motif;
  std::string sound;
  float semitones = 0;
  bool operator==(const StingerAsk&) const = default;
};

// How the rendered phrase is sent: its gain (0 keeps a sung stinger's duck without its voice: the mix of a
// run minus the same run with a silent voice is the voice alone, for measuring tools).
struct StingerSend {
  float gain = 1;
};

// Where a stinger asked now starts: a beat of the current song and the mixer frame of that beat.
struct StingerSlot {
  double beat = 0;
  std::uint64_t frame = 0;
};

// The song that follows the current one as far as the player knows now: its name, the beat it is entered
// at, and the beat of the current song from which it plays (the line it takes over on, or the current
// song's end). The name is the player's own, valid until its next update: reading it allocates nothing.
struct NextEntry {
  std::string_view song;
  float entry_beat = 0;
  double from_beat = 0;
  bool rendering = false;  // its render is still running
};

enum class StingerOutcome {
  Scheduled,  // it will sound (sent, or rendering)
  Merged,     // the same stinger is already on that frame
};

// The mixer a stinger goes to, as the player has it when the stinger is sent.
struct StingerTarget {
  const mixer::StingerSender* sender = nullptr;
  const mixer::SharedMix* shared = nullptr;
  // The frame of the next beat of the current song: where a stinger goes whose render missed its frame.
  std::function<std::uint64_t()> next_beat_frame;
};

class StingerSchedule {
 public:
  using Bank = std::shared_ptr<const render::SoundBank>;
  using Buffer = std::shared_ptr<const std::vector<float>>;
  // Rendered stingers kept, their copies included, up to this many bytes; the least recently used go. A
  // song's chords call for about 4.5 MB of stingers at one tempo, 13 MB with their copies.
  static constexpr std::size_t kMaxCachedBytes = std::size_t{16} << 20;
  static constexpr std::size_t kSpares = 2;  // ready copies kept of each; refilled from one left
  // A sung stinger (a taunt, sung once a boss) is sent as it was rendered, not kept.

  StingerSchedule() = default;
  StingerSchedule(StingerSchedule&&) noexcept = default;
  StingerSchedule& operator=(StingerSchedule&&) noexcept = default;
  ~StingerSchedule();

  // `ask` at `frame` of the target's mixer, rendered at `tempo` from `bank`.
  util::Result<StingerOutcome, render::PlayerError> schedule(Bank bank, const StingerAsk& ask,
                                                             const track::Tempo& tempo, std::uint64_t frame,
                                                             const StingerTarget& target, bool wait,
                                                             const std::optional<std::filesystem::path>& base,
                                                             StingerSend how = {});
  // Renders `asks` at `tempo` into the cache, in one task in the background, but those that are there or
  // on their way.
  void warm(Bank bank, const std::vector<StingerAsk>& asks, const track::Tempo& tempo,
            const std::optional<std::filesystem::path>& base);
  // Takes in finished renders and copies, and sends the stingers that waited for them (waiting for those
  // still rendering when `wait`). The first render error is returned; the other stingers still go.
  util::Result<void, render::PlayerError> collect(const StingerTarget& target, bool wait);
  // Drops what waits to be sent (the renders finish in the background); keeps the cache.
  void drop_pending();

  std::size_t cached() const { return cache_.size(); }
  // The bytes of the cached stingers, their ready copies included.
  std::size_t cached_bytes() const;
  // Lets go of every cached stinger (for when no song will ask for them for a while).
  void drop_cache();
  // Time spent waiting for renders, in total.
  std::chrono::nanoseconds waited() const { return waited_; }

 private:
  struct Key {
    const render::SoundBank* bank = nullptr;
    StingerAsk ask;
    float bpm = 0, ratio = 0, length = 0;
    bool operator==(const Key&) const = default;
  };
  using Copy = std::unique_ptr<std::vector<float>>;
  struct Cached {
    Key key;
    Bank bank;  // keeps the bank the key names alive
    Buffer buffer;
    std::uint64_t duck_frames = 0;
    std::uint64_t used = 0;
    std::vector<Copy> spares;  // ready to send, up to kSpares (reserved)
    std::size_t bytes() const { return (1 + spares.size()) * buffer->size() * sizeof(float); }
  };
  // A stinger rendered in the background, with its first copies.
  struct Rendered {
    std::vector<float> buffer;
    std::uint64_t duck_frames = 0;
    std::vector<Copy> copies;
  };
  using Renders = util::BackgroundTask<std::vector<util::Result<Rendered, render::PlayerError>>>;
  // A frame of one mixer that a stinger waits to be sent to.
  struct Destination {
    std::uint64_t frame = 0;
    const mixer::SharedMix* shared = nullptr;
    StingerSend how;
  };
  // Stingers rendering in one task, and where each goes once done (nowhere, for a warming one).
  struct InFlight {
    Bank bank;
    std::vector<Key> keys;
    std::vector<std::vector<Destination>> destinations;  // per key
    Renders renders;
  };
  // Copies of cached stingers being made, in one task.
  using Copies = util::BackgroundTask<std::vector<std::pair<Key, std::vector<Copy>>>>;
  struct Recent {
    StingerAsk ask;
    std::uint64_t frame = 0;
    const mixer::SharedMix* shared = nullptr;
  };

  static Key key_of(const Bank& bank, const StingerAsk& ask, const track::Tempo& tempo);
  Cached* find(const Key& key);
  bool on_its_way(const Key& key) const;
  void store(const Key& key, const Bank& bank, Rendered rendered);
  void start(Bank bank, std::vector<Key> keys, std::vector<std::vector<Destination>> destinations,
             const track::Tempo& tempo, const std::optional<std::filesystem::path>& base);
  // Starts one task copying every cached stinger short of kSpares, unless one is under way.
  void refill();
  void send(Cached& cached, Destination to, const StingerTarget& target);
  static void deliver(Copy buffer, std::uint64_t duck_frames, Destination to, const StingerTarget& target);

  std::vector<Cached> cache_;
  std::vector<InFlight> in_flight_;
  std::optional<Copies> copies_;
  std::vector<Recent> recent_;
  std::vector<Renders> abandoned_;  // renders of dropped stingers, let go once done
  std::uint64_t uses_ = 0;
  std::chrono::nanoseconds waited_{0};
};

}  // namespace music::player
