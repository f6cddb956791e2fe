// audio::Audio: the game's one point of contact with the music engine.
//
// The director owns the sound output, two song players (the game music, and an overlay player for the
// pause and menu music), the stinger bank, the song parameters the game steers and the cue lists of the
// songs. The game calls it once per frame step (`update`) with that step's `MusicInput` (the parameters,
// the key and the playback speed), asks for stingers, taunts and one-shot sounds, and reads the beat, the
// cues, the levels and the subtitle. Nothing flows back into the input: the game owns every value in it.
//
// Nothing of the music is fatal: every failure is printed as one line on standard error (a context text
// followed by the error's own text) and play goes on without that sound. Without an output device the
// director is silent and keeps a fallback beat clock of 2.2 beats per second (132 bpm).
//
// Thread safety: use an `Audio` from one thread only (the game thread). The song players hand audio to
// the output thread themselves; nothing here blocks on the audio thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace music::system {
class SoundSystem;
}

namespace audio {

// A named, timed event of a song, collected from the motif instances of its layers.
struct Cue {
  std::string name;  // motif name without the "song_" prefix, e.g. "wave_a", "surge", "boss"
  float beat = 0;    // position in the song, beats
  float value = 0;   // copied from the motif instance that placed it (its transposition)
  bool operator==(const Cue&) const = default;
};

// The key (semitones) a cue sets: "wave_a" 0, "wave_f" -4, "wave_c" 3, "wave_g" -2; "surge" and
// "curtain" their value; nothing for any other cue.
std::optional<float> cue_key(const Cue& cue);

// The key in force at `beat` of a song with these cues (sorted by beat): that of its last key cue on or
// before the beat, else `otherwise` (the key the game holds).
float key_at(const std::vector<Cue>& cues, double beat, float otherwise);

// The stingers the game asks for; the values are the game's stinger numbers.
enum class StingerKind : std::uint8_t {
  Kill = 0,       // "kill" / "kill_c" / "kill_g" / "kill_f" by the key of the beat it lands on, sound "spark"
  Hit = 1,        // "hit", sound "stab"
  Milestone = 2,  // "milestone", sound "lead"
  Alarm = 3,      // "alarm", sound "stab"
  BossDown = 4,   // "bossdown", sound "lead"
};

// A stinger or taunt as it was scheduled: the phrase, when it will be heard, and the chord it lands on.
struct ScheduledStinger {
  std::uint64_t number = 0;  // counts the stingers scheduled since the director was made, from 0
  std::string motif;         // the bank's motif, e.g. "kill", "milestone_minor", "taunt2"
  double seconds_ahead = 0;  // from the moment it was asked until it is heard (output latency included)
  std::string chord;         // the chord of the song where it lands, "-" when that song has none
  float semitones = 0;       // its transposition
};

// The boss taunts, sung as the motifs "taunt1", "taunt2" and "taunt3".
enum class Taunt : std::uint8_t { First, Second, Third };

// What the game tells the music, once per frame step: the song parameters its songs read (volume bindings
// and jump conditions), the key it holds, and the playback speed. The game builds it in one place and
// the director only reads it; the parameter names live in the director.
struct MusicInput {
  float combat = 0;            // "combat": the game's heat, 0 to 1
  float focus = 0;             // "focus": 1 while the ship is focused
  float rage = 0;              // "rage": how hurt (or how far gone) the boss is, 0 to 1
  std::uint32_t boss = 0;      // "boss": 0 none, else the act number of the boss
  std::uint32_t act = 1;       // "act": 1, 2 or 3
  float swarm = 0;             // "swarm": enemies on screen / 12, at most 1
  float barrage = 0;           // "barrage": enemy bullets / 40, at most 1
  float risk = 0;              // "risk": recent grazes
  float fury = 0;              // "fury": recent kills
  float dread = 0;             // "dread": 1 on the last life
  float key_offset = 0;        // semitones, 0, 3, -2 or -4 (from the wave cues); the key of kill stingers
  float speed = 1;             // playback speed: the game's pace times its slow-down or tape-stop factor
  bool music_stopped = false;  // the game-over tape stop has run out: the game music stops
  bool operator==(const MusicInput&) const = default;
};

// One track document compiled into the program: its file name (e.g. "verse.track") and its text.
struct TrackSource {
  std::string name;
  std::string text;
};
using TrackSources = std::vector<TrackSource>;

// The track documents found under assets/tracks at build time (possibly none).
const TrackSources& embedded_tracks();

// What the music holds in song buffers, in bytes (and how many objects the audio thread let go of wait to
// be freed), for the memory accounting of `lumarel --frame-stats`.
struct MusicMemory {
  std::size_t game_current = 0;     // the game music's current song
  std::size_t game_next = 0;        // its next song, rendered and handed to the mixer
  std::size_t overlay_current = 0;  // the pause or menu song playing
  // Rendered ahead: the next run's intro, the pause and the menu music.
  std::size_t intro_ahead = 0, pause_ahead = 0, menu_ahead = 0;
  std::size_t stingers = 0;         // the game music's stingers rendered ahead, their ready copies included
  std::size_t retired_waiting = 0;  // objects (songs' mixers, stinger buffers) not yet freed
};

class Audio {
 public:
  // Construction
  // Opens the default output device (silent without one) and uses the embedded track documents.
  Audio();
  // Uses the given output (a device, the offline output of tests and tools, or a silent one) and the given
  // documents: the stinger bank is "stingers.track", the main graph the 18 documents of `restart`, the
  // overlay songs "pause.track" and "menu.track". Missing documents make the affected music silent.
  // Both song players start at master volume 0.25 and the menu music starts on the overlay player.
  // `base` is where the sample files the documents name are found (an album's folder); without it, paths
  // are taken as they are written.
  explicit Audio(music::system::SoundSystem sound, TrackSources tracks = embedded_tracks(),
                 std::optional<std::filesystem::path> base = std::nullopt);
  // Opens the default output device (silent without one) and plays the given documents (an album from a
  // folder, audio/album.h).
  Audio(TrackSources tracks, std::optional<std::filesystem::path> base);
  ~Audio();
  Audio(Audio&&) noexcept;
  Audio& operator=(Audio&&) noexcept;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Live reload of an album folder (lumarel --album DIR --watch): from now on, when a document of `dir`
  // changes, the album is read again in the background; the main graph of the next runs is the new one and
  // the game music hands over to it at the next bar (SongPlayer::reload). An album that no longer loads
  // keeps the music as it is and prints "Album reload failed: FILE:LINE: message" once; what the new album
  // lacks is told as at start. Fails when the folder cannot be watched.
  util::Result<void, std::string> watch_album(const std::filesystem::path& dir);

  // Runs
  // A run starts: stops both players, resets the input to a fresh `MusicInput`, builds the main song graph
  // from "intro.track", rebuilds the cue lists and starts the game music.
  void restart();
  // Once per frame step, dt in seconds of unscaled time: advances the clock, takes this step's input, sends
  // the playback speed when it moved by more than 0.01 (or stops the game music when the input says so),
  // and updates the game player with the parameters.
  void update(float dt, const MusicInput& input);

  // The input of the latest update (a fresh one after a restart), and the song parameters made of it by
  // name (a copy).
  const MusicInput& input() const;
  std::map<std::string, float, std::less<>> parameters() const;

  // Volumes, each 0 to 1 (clamped)
  void set_music_volume(float volume);  // master volume of both song players
  float music_volume() const;
  void set_effects_volume(float volume);  // scales every one-shot sound
  float effects_volume() const;

  // Reading the music
  // The current beat: the game player's song beat, else 2.2 x its position in seconds while the music
  // runs, else 2.2 x the fallback clock.
  float beat() const;
  // The game player's current song beat, when a song is current.
  std::optional<float> song_beat() const;
  // The game player's playback position in seconds (latency removed), 0 when nothing plays.
  double position() const;
  // True when the game player's position advanced during the last update.
  bool music_running() const;
  // True when an output (device or offline) is open.
  bool has_output() const;
  // The cues of the current song ("verse" when none is current); empty when it has none.
  const std::vector<Cue>& current_cues() const;
  // The cues stored for one song (empty for an unknown name).
  const std::vector<Cue>& cues_of(std::string_view song) const;
  // The peak level of each layer of the game music, in song layer order (empty when nothing plays).
  std::vector<float> layer_levels() const;
  float master_peak() const;   // first of the two master levels, 0 when nothing plays
  float master_level() const;  // second of the two master levels (RMS), 0 when nothing plays
  // The subtitle of the game music at the current beat ("VERSE", "RUSH", ...), if any.
  std::optional<std::string> subtitle() const;
  // The game music's current song ("verse", "rush2", ...), if any.
  std::optional<std::string> song() const;
  // Time the game music's updates have spent waiting for a song render, in total (see SongPlayer).
  std::chrono::nanoseconds render_wait() const;

  // Stingers, taunts and one-shot sounds
  // Plays the kind's stinger on the next beat of the game music, on the chord it lands on (see
  // stinger_choice.h); the same stinger asked twice for one beat sounds once. Nothing without a stinger
  // bank or when no song plays. Never renders on this thread.
  void stinger(StingerKind kind);
  // The latest stingers and taunts scheduled (at most kScheduledKept), oldest first; merged ones are not.
  static constexpr std::size_t kScheduledKept = 64;
  const std::deque<ScheduledStinger>& scheduled_stingers() const;
  // Sings the taunt on the next beat. Returns its length in the motif's beats: 1 + its latest note end;
  // none when it is not sung (no bank, or the bank cannot sing it: the reason goes to standard error).
  std::optional<float> taunt(Taunt which);
  // For measuring tools: taunts are scheduled, logged and duck the music as always, but their voice is
  // silent, so that a run's mix minus the same run with this set is the voice alone.
  void set_voice_silenced(bool silenced);
  MusicMemory memory() const;
  // How many stingers and taunts were asked for so far (the frame statistics name the frames they fell on).
  std::uint64_t stingers_played() const;
  std::uint64_t taunts_sung() const;
  void pop();    // enemy destroyed
  void shot();   // the ship fires
  void tick();   // charge level up, or a hit without a kill
  void graze();  // a bullet grazed

  // Overlay music
  void pause();   // pauses the game music and starts the pause music
  void resume();  // stops the pause music and resumes the game music
  // Stops the game music and starts the menu music. What only a run needs (its stingers, the pause music
  // rendered ahead) is let go of until the next run starts.
  void play_menu();

  // Timing against the player's ears
  // Seconds the music reaches the player later than the output reports (negative: earlier); the beat is
  // read that much later. 0 at creation.
  void set_audio_offset(double seconds);
  double audio_offset() const;
  // A steady calibration click every `period` seconds through the output, in place of the overlay music
  // (the game music stays as it is, paused or stopped). Restarts the clicks when they already play.
  void start_clicks(double period);
  // Ends the clicks; the caller starts whatever music it wants next.
  void stop_clicks();
  // Seconds of the click track the player has heard so far (mixed, less the output latency); none while
  // no clicks play or without an output.
  std::optional<double> clicks_heard() const;

  float clock() const;          // fallback clock, seconds
  float applied_speed() const;  // playback speed last sent to the game player

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace audio
