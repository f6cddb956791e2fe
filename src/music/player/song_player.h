// music::player::SongPlayer: walks the song graph of a program and keeps one song playing.
//
// The current song's layers are rendered in full (music/render) and mixed on the audio thread by a
// MasterMix (music/mixer). Once per game frame `update` turns the live parameters into layer volumes and
// playback speed and walks the graph: a moment before each line a jump may be taken on (a jump-at's
// beat, each bar line or beat of a jump "at bar" / "at beat") it tries that line's jumps, and half a
// second before the song ends it picks from the song's jump list. The chosen song (the pass of it that
// plays next, when its passes differ) renders on a song-preparation thread, with the tail of the outgoing
// song when it comes in on a line, and its mixer takes over on the exact frame of the line or the end. A
// song whose only jump is an unconditional jump to itself, and whose passes are all alike, loops inside
// the mixer without being rendered again.
//
// Around this: stingers quantized to now, the next beat or the next bar, transition phrases, subtitles,
// the current beat, levels, volumes, pause, resume, speed, seek and stop.
//
//   SongPlayer player;
//   player.play(sound, program, program->entry, program->base);   // blocks while the song renders
//   every frame: player.params()["fury"] = 0.7f; player.update(sound);
//
// Which calls render on the caller's thread (and so take tens of milliseconds): play, play_at,
// enter_song and trigger_jump render the song they enter; play_stinger and play_stinger_transposed render
// their motif; update only when the next song could not be handed over (its mixer had ended) and is
// entered at once. prepare_entry renders on the thread that calls it, for callers that run it in the
// background. update otherwise, play_prepared, sing_stinger and everything else return at once.
//
// Units: positions in seconds (of the song, latency removed), beats of the current song's tempo curve,
// frames of 44,100 per second. Volumes are linear factors, at least 0.
//
// Thread safety: a SongPlayer belongs to the game thread; every operation is called there. It talks to the
// audio thread only through the SharedMix atomics and two lock-free channels, and to its renders in the
// background (util/background_tasks.h) through their task handles. Dropping the player stops its sink.
//
// The parts: song_setup.h sets a song up, song_build.h renders and builds it, graph_walk.cpp walks the
// graph; walk_state.h holds the walk's state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "music/mixer/master_mix.h"
#include "music/mixer/shared_mix.h"
#include "music/player/song_build.h"
#include "music/player/song_setup.h"
#include "music/player/stingers.h"
#include "music/player/walk_state.h"
#include "music/render/bank.h"
#include "music/render/effects.h"
#include "music/render/error.h"
#include "music/render/render.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"
#include "music/track/song.h"
#include "util/background_tasks.h"
#include "util/result.h"

namespace music::player {

using Levels = mixer::Levels;

// Where a stinger starts: at once, on the next beat or on the next bar of the current song.
enum class Quantize { Now, NextBeat, NextBar };

class SongPlayer {
 public:
  SongPlayer() = default;
  ~SongPlayer();  // stops the sink
  SongPlayer(SongPlayer&&) noexcept;
  // Stops this player's sink and takes over the other's.
  SongPlayer& operator=(SongPlayer&&) noexcept;

  // Playing
  // Stops, resets the master volume (to 1 unless given: a caller that wants another volume passes it here
  // so that not one block plays louder), takes the output latency from `sound` and enters `entry` at beat 0.
  // Blocks while the entry song renders. Fails with Sink when `sound` has no output.
  util::Result<void, render::PlayerError> play(system::SoundSystem& sound, SharedProgram program,
                                               std::string_view entry,
                                               std::optional<std::filesystem::path> base = std::nullopt,
                                               float master_volume = 1.0f);
  // Rendering ahead. Entering a song renders it, which takes long; a caller that knows which song comes
  // next renders it ahead in the background (with the parameters it will start with), and
  // `play_prepared` then starts it at once. A prepared entry is played once.
  using PreparedEntry = std::shared_ptr<PreparedSong>;
  static util::Result<PreparedEntry, render::PlayerError> prepare_entry(
      const track::SongProgram& program, std::string_view entry,
      const std::map<std::string, float, std::less<>>& params,
      const std::optional<std::filesystem::path>& base = std::nullopt);
  // As play, with the entry song rendered ahead by `prepare_entry` from the same program.
  util::Result<void, render::PlayerError> play_prepared(
      system::SoundSystem& sound, SharedProgram program, PreparedEntry prepared,
      std::optional<std::filesystem::path> base = std::nullopt, float master_volume = 1.0f);
  // As play, then moves to `offset` seconds into the entry song.
  util::Result<void, render::PlayerError> play_at(system::SoundSystem& sound, SharedProgram program,
                                                  std::string_view entry,
                                                  std::optional<std::filesystem::path> base, double offset);
  // Once per frame: bindings, tempo parameter, jump-ats, choosing, collecting and switching the next song.
  util::Result<void, render::PlayerError> update(system::SoundSystem& sound);
  // An immediate, unaligned switch to `name`, entered `skip` beats in, at `bpm` when given.
  util::Result<void, render::PlayerError> enter_song(system::SoundSystem& sound, std::string_view name,
                                                     float skip, std::optional<float> bpm);
  // Live reload: plays `program` (the same documents read again) from the next bar line of the current
  // song on, handed over there as a jump is: the song of the same name entered at that line's beat, or the
  // new program's entry from its start when the song is gone. A line at the end of a song that ends goes to
  // where the new program's jumps lead. A pending next song of the old program is dropped; one already
  // handed to the mixer plays first, and the reload takes the bar line after it. A later reload replaces
  // one still pending. Nothing happens while no song plays.
  void reload(SharedProgram program, std::optional<std::filesystem::path> base = std::nullopt);
  // Takes the current song's regular jump `index` at once (NoJump when out of range).
  util::Result<void, render::PlayerError> trigger_jump(system::SoundSystem& sound, std::size_t index);
  void stop();

  // Stingers: `motif` of `bank` played with `sound`, transposed by `semitones`, from where `quantize`
  // says. Nothing happens unless a song plays. play_stinger and play_stinger_transposed render on the
  // caller's thread (for tools and tests); the game schedules its stingers with schedule_stinger.
  util::Result<void, render::PlayerError> play_stinger(const render::SoundBank& bank, std::string_view motif,
                                                       std::string_view sound, Quantize quantize,
                                                       const std::optional<std::filesystem::path>& base);
  // A stinger sung by a voice sound (a sound with a voice preset) ducks the music under it while it
  // sounds (see music/mixer/duck.h).
  // As play_stinger, for a motif whose sound is sung (a boss taunt): singing takes tens of milliseconds, so
  // the motif is rendered in the background (the player shares the bank until it is done) and sent to
  // the mixer at the beat `quantize` chose now, once ready (schedule_stinger): an output that waits for
  // renders waits for it at once; on a device `update` sends it, and a render that misses its beat comes in
  // on the next one. A
  // motif whose sound is not sung, and a motif or sound the bank lacks, go as play_stinger.
  util::Result<void, render::PlayerError> sing_stinger(std::shared_ptr<const render::SoundBank> bank,
                                                       std::string_view motif, std::string_view sound,
                                                       Quantize quantize,
                                                       const std::optional<std::filesystem::path>& base);
  util::Result<void, render::PlayerError> play_stinger_transposed(
      const render::SoundBank& bank, std::string_view motif, std::string_view sound, Quantize quantize,
      const std::optional<std::filesystem::path>& base, float semitones);
  // Where a stinger asked now with `quantize` starts: the beat of the current song and its mixer frame
  // (read once, so that a caller that chooses the stinger by its beat schedules it on that very frame);
  // nothing when no song plays.
  std::optional<StingerSlot> stinger_slot(Quantize quantize) const;
  // Schedules `ask` from `bank` on `slot`'s frame, rendered at the current tempo, never on this thread
  // (see stingers.h): the same stinger asked twice for one frame sounds once (Merged).
  util::Result<StingerOutcome, render::PlayerError> schedule_stinger(
      std::shared_ptr<const render::SoundBank> bank, const StingerAsk& ask, const StingerSlot& slot,
      const std::optional<std::filesystem::path>& base, StingerSend how = {});
  // Renders `asks` at `tempo` in the background, so that asking for them later costs no render.
  void warm_stingers(std::shared_ptr<const render::SoundBank> bank, const std::vector<StingerAsk>& asks,
                     const track::Tempo& tempo);
  // Seconds from now until mixer frame `frame` is heard (the output latency included), at the speed the
  // music plays now.
  double seconds_until_heard(std::uint64_t frame) const;
  // The song that follows the current one and the beat it is entered at, as far as the player knows now:
  // the chosen next song (rendering, handed over or orphaned), or the song itself when it loops in its
  // mixer; nothing before the next song is chosen.
  std::optional<NextEntry> next_entry() const;

  // Parameters
  // The live parameters, written directly by the game; read before the current song's defaults.
  std::map<std::string, float, std::less<>>& params() { return params_; }
  const std::map<std::string, float, std::less<>>& params() const { return params_; }
  // The live value, else the current song's default, else 0.
  float param(std::string_view name) const;
  // Writes every entry of the program's snapshot `name` into the parameters.
  void apply_snapshot(std::string_view name);

  // Volumes and levels
  void set_layer_volume(std::size_t song_layer, float volume);  // unmapped or out of range: nothing
  void set_master_volume(float volume);
  float master_volume() const { return master_volume_; }
  std::vector<Levels> layer_levels() const;  // one per song layer; empty when nothing plays
  Levels master_levels() const;              // (0, 0) when nothing plays

  // Position
  double position() const;  // seconds, latency removed, at least 0
  // Where the mixer is, in seconds of the song: ahead of what is heard by the output latency. Choosing,
  // collecting and adopting the next song follow the mixer, not the ear: once the mixer has switched to the
  // follower, the old song's position stops at its end frame, and the heard position would never reach it.
  double mixer_position() const;
  std::optional<float> current_song_beat() const;  // nothing when no song is current
  std::optional<std::string> current_subtitle() const;
  const std::string* current_song() const;  // name of the current song, if any

  // The sink
  void pause();
  void resume();
  bool is_paused() const;
  bool is_playing() const;  // true while the sink still holds a source
  void set_speed(float factor);
  bool seek(double seconds);

  // Rendering options
  void set_honour_mute_solo(bool honour) { honour_mute_solo_ = honour; }
  // Whether `update` waits for a next song that is still rendering near its switch. `play` sets it: an
  // offline output waits (it is pulled faster than real time, and its runs must not depend on the
  // machine's speed); a device never does, and a late follower comes in on a bar line after the
  // current song has held its last bar.
  void set_waits_for_renders(bool waits) { waits_for_renders_ = waits; }

  // Bookkeeping for tools and tests
  std::uint64_t adoptions() const { return adoptions_; }  // songs adopted so far (entered or taken over)
  // Followers that missed their switch frame (sent after it, or after the song began to hold).
  std::uint64_t late_handovers() const { return late_handovers_; }
  const std::string& last_late_handover() const { return last_late_; }  // the song of the latest late one
  // Time `update` has spent blocked on the next song's render, in total: an output pulled faster than
  // real time (a tool's offline output) makes the game thread wait where a real-time one would not.
  std::chrono::nanoseconds render_wait() const { return render_wait_; }
  // The program playing (null when nothing plays): another one once a reload has taken over.
  const track::SongProgram* program() const { return playback_ ? playback_->program.get() : nullptr; }
  // The current song's tempo: bpm, ratio, length in beats and beats per bar.
  const CurrentTempo& tempo() const { return adopted_.tempo; }
  // Memory of the song buffers, in bytes: the current song's layers (in its mixer), the next song's once it
  // is rendered, and a song rendered ahead by prepare_entry (0 for none).
  std::size_t current_song_bytes() const { return adopted_.buffer_bytes; }
  std::size_t next_song_bytes() const;
  static std::size_t prepared_bytes(const PreparedEntry& prepared);
  // The stingers rendered ahead and kept (see warm_stingers), in bytes, and letting go of them: for when
  // the game music has stopped and will not ask for them before it plays again.
  std::size_t stinger_cache_bytes() const { return stingers_.cached_bytes(); }
  void drop_stinger_cache();

 private:
  struct Rendering {
    util::BackgroundTask<util::Result<std::shared_ptr<PreparedSong>, render::PlayerError>> result;
    ChosenJump jump;
    std::optional<std::uint64_t> line_frame;  // the line it takes over on; none: at the end
    SharedProgram program;                    // of a reload: the program it is from; null: the playing one
    std::optional<std::filesystem::path> base;
  };
  struct HandedOver {
    std::shared_ptr<BuiltSong> song;
    ChosenJump jump;
    SharedProgram program;  // as in Rendering
    std::optional<std::filesystem::path> base;
    std::optional<std::uint64_t> line_frame;  // the line it takes over on; none: at the end
  };
  struct PendingReload {
    SharedProgram program;
    std::optional<std::filesystem::path> base;
  };
  struct Orphaned {
    ChosenJump jump;
  };
  using NextSong = std::variant<std::monostate, Rendering, HandedOver, Orphaned>;

  // Stops and starts a new playback of `program` on `sound`, with no song entered yet.
  void begin_playback(system::SoundSystem& sound, SharedProgram program,
                      std::optional<std::filesystem::path> base, float master_volume);
  void adopt(BuiltSong&& song);
  util::Result<void, render::PlayerError> enter_prepared(system::SoundSystem& sound, PreparedSong& prepared);
  bool test_condition(const track::Condition& condition);
  // The next pass of `name`: which alternates it plays. Steps the random generator for random groups.
  PassPlan plan_pass(std::string_view name);
  std::size_t choose_option(track::PassChoice how, std::size_t options, std::uint32_t pass,
                            const std::string& key);
  // The first line after beat `after` on which a jump of `current` may be taken before its end.
  std::optional<double> next_line(const track::Song& current, double after) const;
  // Tries the jumps of the next line once it is near, and starts rendering the one taken.
  void try_next_line(const track::Song& current);
  // Half a second before the end: the song's jumps in order; the first that holds starts to render.
  void choose_at_end(const track::Song& current);
  void start_rendering(ChosenJump jump, std::optional<HandOverLine> line);
  // The current song's line at mixer frame `frame`, with its layers' volumes now.
  HandOverLine outgoing_line(std::uint64_t frame) const;
  // Collects the next song's render and hands its mixer over to the one that plays now.
  util::Result<void, render::PlayerError> collect_next();
  // A pending reload, once nothing stands in its way: renders the song of the new program that takes over
  // on the next bar line (song_reload.cpp).
  void try_reload(const track::Song& current);
  // Adopts the next song once the mixer has switched to it.
  util::Result<void, render::PlayerError> switch_to_next(system::SoundSystem& sound);
  std::optional<ChosenJump> choose(const track::Jump& jump) const;
  void fire_transition(const std::optional<track::Via>& via);
  const track::Song* song() const;
  // The frame of the mixer where a stinger asked for now starts.
  std::uint64_t stinger_frame(const track::Tempo& curve, Quantize quantize) const;
  // The beat of the current song where a stinger asked for now starts (the mixer's beat for Now).
  double stinger_beat(const track::Tempo& curve, Quantize quantize) const;
  // Sends the stingers whose render is done (or waits for them, on an output that waits).
  util::Result<void, render::PlayerError> send_sung_stingers();
  StingerTarget stinger_target() const;

  // The sink comes first: a move assignment stops the sink it replaces before anything of its song goes.
  std::optional<system::Sink> sink_;
  AdoptedSong adopted_;
  NextSong next_;
  // Renders of next songs that a stop left behind: dropped once finished, so that stopping never waits.
  std::vector<util::BackgroundTask<util::Result<std::shared_ptr<PreparedSong>, render::PlayerError>>>
      abandoned_;
  StingerSchedule stingers_;
  std::optional<Playback> playback_;
  double latency_ = 0;
  std::map<std::string, float, std::less<>> params_;
  float master_volume_ = 1;
  bool honour_mute_solo_ = true;
  bool waits_for_renders_ = false;
  std::optional<std::filesystem::path> base_;
  std::optional<PendingReload> pending_reload_;
  std::uint64_t adoptions_ = 0;
  std::uint64_t late_handovers_ = 0;
  std::chrono::nanoseconds render_wait_{0};
  std::string last_late_;
};

}  // namespace music::player
