// The audio director: how the game's frame reaches the speaker.
//
// What it owns: the sound output (music::system::SoundSystem: the device, an offline output or silence);
// two song players, `game` for the run's song graph and `overlay` for the pause and menu music, each with
// its own sink on the output; the stinger bank (the sections of "stingers.track", shared with the renders
// of sung taunts, and the source of the one-shot sounds); the main graph, built once; the songs rendered
// ahead (the next run's intro, the pause and the menu music); the cue lists; and, under --album --watch,
// the folder watch and its reloads.
//
// Its threads: every call comes from the game thread, and none waits on another thread on a device. The
// main graph, the songs rendered ahead and album reloads are built on background tasks
// (util/background_tasks.h) whose handles live in the director; song renders spread their layers over
// the shared render workers (music/render/render_pool.h). The audio thread only runs the source mixer and
// the players' MasterMix; the director never touches it except through the players and `SoundSystem::play`.
//
// Three paths from the game to the speaker:
// - Songs: `update` writes the frame's MusicInput into the game player's parameters; the player turns them
//   into layer volumes and speed (SharedMix atomics), and near a song's end renders the next song of the
//   graph in the background and hands its mixer over on the exact frame. The mixer reads finished buffers.
// - Stingers: `stinger` and `taunt` ask the game player for a motif of the bank on the next beat. A played
//   stinger is rendered on the game thread (a few notes) and sent through the player's stinger channel to
//   start on that beat; a sung taunt is rendered in the background and sent once ready, on its beat or,
//   when the render misses it on a device, the next one.
// - One-shots: `pop`, `shot`, `tick` and `graze` build a synth voice of a bank sound (or, without a bank,
//   a few sine beeps) and play it straight on the sound system, outside the songs, at the effects volume.
#include "audio/audio.h"
#include "audio/click_track.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <utility>

#include "audio/album.h"
#include "audio/main_graph.h"
#include "audio/stinger_choice.h"
#include "music/player/song_player.h"
#include "music/render/bank.h"
#include "music/system/oneshot.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "music/track/program.h"
#include "util/background_tasks.h"
#include "util/file_watch.h"

namespace audio {

using music::player::Quantize;

namespace {

constexpr float kBeatsPerSecond = 2.2f;  // 132 bpm, the tempo of the game songs
constexpr float kStartVolume = 0.25f;
constexpr float kSpeedStep = 0.01f;  // smaller speed changes are not sent
// Seconds into a song before the stingers its chords call for are rendered ahead.
constexpr double kWarmAfter = 0.25;

const std::vector<Cue> kNoCues;

struct OneShot {
  const char* sound;
  float pitch;     // semitones
  float duration;  // seconds
  std::vector<music::system::Tone> fallback;
  float fallback_gain;
};

const OneShot kPop{"pop", 4, 0.170f, {{220, 0.05f}, {110, 0.1f}}, 0.12f};
const OneShot kShot{"shot", 24, 0.090f, {{880, 0.02f}, {1318.5f, 0.03f}}, 0.1f};
const OneShot kTick{"tick", 19, 0.050f, {{1318.5f, 0.02f}}, 0.05f};
const OneShot kGraze{"graze", 31, 0.060f, {{2093, 0.03f}}, 0.06f};

void report(std::string_view context, const std::string& message) {
  std::cerr << context << message << '\n';
}

// The stinger bank: the track sections of the stinger document, parsed on their own.
struct StingerBank {
  music::track::TrackSections sections;
  music::render::DocumentBank bank{sections};
  StingerBank() = default;
  StingerBank(const StingerBank&) = delete;
};

}  // namespace

struct Audio::Impl {
  Impl(music::system::SoundSystem s, TrackSources t, std::optional<std::filesystem::path> b)
      : sound(std::move(s)), tracks(std::move(t)), base(std::move(b)) {}

  music::system::SoundSystem sound;
  music::player::SongPlayer game;
  music::player::SongPlayer overlay;
  std::shared_ptr<StingerBank> stingers;  // shared with the renders of sung stingers
  std::map<std::string, std::vector<Cue>, std::less<>> cues;
  float clock = 0;
  double last_position = 0;
  float applied_speed = 1;
  MusicInput input;  // of the latest update
  float music_volume = kStartVolume;
  float effects_volume = kStartVolume;
  bool music_running = false;
  std::uint64_t stingers_played = 0;  // asked for, for the frame statistics
  std::uint64_t taunts_sung = 0;
  double audio_offset = 0;               // seconds, see set_audio_offset
  std::shared_ptr<ClickCounter> clicks;  // the calibration clicks playing, if any
  TrackSources tracks;
  std::optional<std::filesystem::path> base;  // of the sample files the documents name
  // The main song graph and its cue lists, built once on a background thread when the director is made
  // (while the title shows), so that starting a run does not parse 18 documents on the game thread. The
  // program is immutable and shared; the build's handle is declared after `tracks`, which the build
  // reads, so that it waits for the build before they go; `main_graph` is the readers' handle.
  struct MainGraph {
    util::Result<music::player::SharedProgram, music::document::ParseError> program;
    std::map<std::string, std::vector<Cue>, std::less<>> cues;
  };
  util::BackgroundTask<std::shared_ptr<const MainGraph>> main_graph_build;
  std::shared_future<std::shared_ptr<const MainGraph>> main_graph;

  void build_main_graph() {
    if (!sound.has_output()) return;
    main_graph_build = util::run_in_background([this] {
      auto graph = std::make_shared<MainGraph>(MainGraph{program(kMainGraphEntry, kMainGraphDocuments), {}});
      if (graph->program)
        for (const char* song : kMainGraphSongs) graph->cues[song] = collect_cues(**graph->program, song);
      return std::shared_ptr<const MainGraph>(std::move(graph));
    });
    main_graph = main_graph_build.share();
  }

  // Live reload of an album folder (watch_album): the watch, the reload under way, and the error told last.
  struct Reloaded {
    std::shared_ptr<const MainGraph> graph;
    std::string lacks;  // lacks_line of the new album
  };
  struct AlbumWatch {
    std::filesystem::path dir;
    util::FileWatch watch;
    util::BackgroundTask<util::Result<Reloaded, std::string>> reload;
    std::string told;        // the reload error told last
    std::string told_lacks;  // the lacks line told last (at start, or by a reload)
  };
  std::optional<AlbumWatch> album;

  // Once per update: a change starts a reload in the background; a finished one takes over.
  void follow_album() {
    if (!album) return;
    if (!album->reload.valid()) {
      if (album->watch.changed().empty()) return;
      album->reload = util::run_in_background([dir = album->dir]() -> util::Result<Reloaded, std::string> {
        auto tracks = read_album(dir);
        if (!tracks) return util::fail(std::move(tracks).error());
        auto program = album_graph(*tracks);
        if (!program) return util::fail(std::move(program).error());
        program->base = dir;
        auto shared = std::make_shared<const music::track::SongProgram>(std::move(*program));
        auto graph = std::make_shared<MainGraph>(MainGraph{shared, {}});
        for (const char* song : kMainGraphSongs) graph->cues[song] = collect_cues(*shared, song);
        return Reloaded{std::move(graph), lacks_line(dir, album_lacks(*shared))};
      });
    }
    // An offline output, pulled faster than real time, waits for the reload as it waits for renders, so
    // that the edit lands where it would on the device.
    if (sound.offline_output()) album->reload.wait();
    if (!album->reload.ready()) return;
    auto reloaded = album->reload.get();
    album->reload = {};
    if (!reloaded) {
      if (reloaded.error() != album->told) report("Album reload failed: ", reloaded.error());
      album->told = reloaded.error();
      return;
    }
    album->told.clear();
    if (reloaded->lacks != album->told_lacks && !reloaded->lacks.empty())
      std::cerr << reloaded->lacks << "\n";
    album->told_lacks = reloaded->lacks;
    const std::shared_ptr<const MainGraph> graph = reloaded->graph;
    std::promise<std::shared_ptr<const MainGraph>> ready;
    ready.set_value(graph);
    main_graph = ready.get_future().share();
    if (intro.render.ready()) render_intro_ahead();
    if (game.current_song()) {
      cues = graph->cues;
      game.reload(*graph->program, (*graph->program)->base);
    }
  }

  // A song played from its start again and again (each run's intro, the pause and the menu music): rendered
  // ahead in the background, and again after each play, so that playing it costs the game thread
  // nothing.
  using Rendered =
      util::Result<std::pair<music::player::SharedProgram, music::player::SongPlayer::PreparedEntry>,
                   std::string>;
  struct SongAhead {
    util::BackgroundTask<Rendered> render;
    // The bytes of its buffers once rendered, until it is taken (written by the render, for the accounting).
    std::shared_ptr<std::atomic<std::size_t>> bytes = std::make_shared<std::atomic<std::size_t>>(0);
  };

  // Renders the entry song of the program `load` gives, with `start` as its parameters.
  template <class Load>
  void render_ahead(SongAhead& song, Load load, std::map<std::string, float, std::less<>> start) {
    if (!sound.has_output()) return;
    song.render = util::run_in_background(
        [load = std::move(load), start = std::move(start), bytes = song.bytes]() -> Rendered {
          auto program = load();
          if (!program) return util::fail(std::move(program).error());
          auto prepared =
              music::player::SongPlayer::prepare_entry(**program, (*program)->entry, start, (*program)->base);
          if (!prepared) return util::fail(prepared.error().message());
          bytes->store(music::player::SongPlayer::prepared_bytes(*prepared), std::memory_order_relaxed);
          return std::pair{std::move(*program), std::move(*prepared)};
        });
  }

  static bool ready(const SongAhead& song) { return song.render.ready(); }

  // The song rendered ahead. It is ready on a device; an offline output, which is pulled faster than real
  // time and must not depend on the machine's speed, waits for it here, counted as render wait.
  Rendered take(SongAhead& song) {
    const auto wait_start = std::chrono::steady_clock::now();
    song.render.wait();
    start_wait += std::chrono::steady_clock::now() - wait_start;
    song.bytes->store(0, std::memory_order_relaxed);
    return song.render.get();
  }

  // The intro of the next run, rendered with the parameters a run starts with, so that START RUN costs the
  // frame nothing; a new one is rendered as each run starts. Declared after `main_graph`, which it reads,
  // so that it is joined first.
  SongAhead intro;
  // A run that started before its intro was rendered: the music joins on a beat of the fallback clock.
  bool music_pending = false;
  // Time an offline output has spent waiting for a song rendered ahead (see render_wait).
  std::chrono::nanoseconds start_wait{0};
  bool paused = false;
  std::deque<ScheduledStinger> scheduled;
  bool voice_silenced = false;
  std::uint64_t scheduled_count = 0;
  // The song and next song whose stingers were last rendered ahead, and at which tempo.
  struct Warmed {
    std::string song, next;
    music::track::Tempo tempo{0, 0, 0};
  } warmed;

  std::shared_ptr<const music::render::SoundBank> bank() const {
    return stingers ? std::shared_ptr<const music::render::SoundBank>(stingers, &stingers->bank) : nullptr;
  }

  // The chord where a stinger starting at `slot` lands, and the key the older rule gives there.
  std::pair<const music::track::Chord*, float> chord_at(const music::player::StingerSlot& slot) const {
    const std::string* song = game.current_song();
    if (!song || !game.program()) return {nullptr, input.key_offset};
    const Landing at = landing(*song, slot.beat, game.next_entry());
    auto it = cues.find(at.song);
    const float key = it == cues.end() ? input.key_offset : key_at(it->second, at.beat, input.key_offset);
    return {landing_chord(*game.program(), at), key};
  }

  // Schedules `ask` on `slot`; logs it when it will sound.
  util::Result<void, music::render::PlayerError> schedule(const music::player::StingerAsk& ask,
                                                          const music::player::StingerSlot& slot,
                                                          const music::track::Chord* chord,
                                                          music::player::StingerSend how = {}) {
    auto outcome = game.schedule_stinger(bank(), ask, slot, std::nullopt, how);
    if (!outcome) return util::fail(outcome.error());
    if (*outcome != music::player::StingerOutcome::Scheduled) return {};
    scheduled.push_back(ScheduledStinger{scheduled_count++, ask.motif, game.seconds_until_heard(slot.frame),
                                         chord ? chord->name : "-", ask.semitones});
    if (scheduled.size() > kScheduledKept) scheduled.pop_front();
    return {};
  }

  // Renders ahead, at the tempo now playing, the stingers that the chords of the current and the next song
  // call for, so that asking for them costs no render: in one background task each time the songs or the
  // tempo change.
  void warm_stingers() {
    const std::string* song = game.current_song();
    if (!stingers || !song || !game.program()) return;
    // Not while a song is starting or the next one renders: the game thread then shares the processors
    // and the memory with those renders, and queueing more work could keep it waiting.
    const auto next = game.next_entry();
    if (game.position() < kWarmAfter || (next && next->rendering)) return;
    const auto tempo = game.tempo().curve();
    const std::string_view next_song = next ? next->song : std::string_view();
    // Compared in place: nothing allocates on a frame where the songs and the tempo stay.
    const bool same = warmed.song == *song && warmed.next == next_song && warmed.tempo.bpm == tempo.bpm &&
                      warmed.tempo.ratio == tempo.ratio && warmed.tempo.length == tempo.length;
    if (!same) {
      warmed = {*song, std::string(next_song), tempo};
      std::vector<music::player::StingerAsk> to_warm;
      const auto add = [&](music::player::StingerAsk ask) {
        if (std::find(to_warm.begin(), to_warm.end(), ask) == to_warm.end())
          to_warm.push_back(std::move(ask));
      };
      // The stingers that ignore the chord: a lost life's hit and the boss's alarm, rendered last.
      for (StingerKind kind : {StingerKind::Alarm, StingerKind::Hit}) add(choose_stinger(kind, nullptr, 0));
      const auto& program = *game.program();
      for (StingerKind kind : {StingerKind::BossDown, StingerKind::Milestone, StingerKind::Kill})
        for (const std::string_view name : {next_song, std::string_view(*song)}) {
          const music::track::ChordTrack* track = name.empty() ? nullptr : program.resolve_chords(name);
          if (!track) continue;
          for (auto change = track->changes.rbegin(); change != track->changes.rend(); ++change)
            add(choose_stinger(kind, &change->chord, 0));
        }
      // The kills first: they are asked for most.
      std::reverse(to_warm.begin(), to_warm.end());
      game.warm_stingers(bank(), to_warm, tempo);
    }
  }

  // The song parameters of an input, by the names the songs read.
  template <typename Each>
  static void for_each_param(const MusicInput& in, Each each) {
    each("combat", in.combat);
    each("focus", in.focus);
    each("rage", in.rage);
    each("boss", static_cast<float>(in.boss));
    each("act", static_cast<float>(in.act));
    each("swarm", in.swarm);
    each("barrage", in.barrage);
    each("risk", in.risk);
    each("fury", in.fury);
    each("dread", in.dread);
  }
  // The song parameters of an input as the player takes them.
  static std::map<std::string, float, std::less<>> params_of(const MusicInput& in) {
    std::map<std::string, float, std::less<>> params;
    for_each_param(in, [&](const char* name, float value) { params[name] = value; });
    return params;
  }
  // The parameters every run starts with.
  static std::map<std::string, float, std::less<>> run_start_params() { return params_of(MusicInput{}); }

  void render_intro_ahead() {
    if (!main_graph.valid()) return;
    render_ahead(
        intro,
        [graph = main_graph]() -> util::Result<music::player::SharedProgram, std::string> {
          const auto& program = graph.get()->program;
          if (!program) return util::fail(program.error().message());
          return *program;
        },
        run_start_params());
  }

  // Starts the game music with the intro rendered ahead, and renders the next one.
  void start_music() {
    music_pending = false;
    const auto wait_start = std::chrono::steady_clock::now();
    const std::shared_ptr<const MainGraph> graph = main_graph.get();
    start_wait += std::chrono::steady_clock::now() - wait_start;
    const auto& program = graph->program;
    if (!program) return report("Failed to parse tracks: ", program.error().message());
    cues = graph->cues;
    auto rendered = take(intro);
    render_intro_ahead();
    if (!rendered) return report("Failed to start song graph: ", rendered.error());
    game.params() = params_of(input);
    auto played =
        game.play_prepared(sound, *program, std::move(rendered->second), (*program)->base, music_volume);
    if (!played) report("Failed to start song graph: ", played.error().message());
    game.set_master_volume(music_volume);
  }

  const TrackSource* track(std::string_view name) const {
    for (const auto& t : tracks)
      if (t.name == name) return &t;
    return nullptr;
  }

  void load_stinger_bank() {
    const TrackSource* source = track("stingers.track");
    if (!source) return;
    auto document = music::track::TrackDocument::parse_with(source->text, false);
    // Without a bank the stingers and taunts are silent and the one-shots fall back to tones: an --album
    // folder's broken stingers.track says why, once.
    if (!document) return report("Failed to parse stingers.track: ", document.error().message());
    stingers = std::make_shared<StingerBank>();
    stingers->sections = std::move(document->sections);
  }

  // A program of the given documents with `entry` first.
  util::Result<music::player::SharedProgram, music::document::ParseError> program(
      std::string_view entry, std::span<const char* const> names) const {
    std::vector<music::track::Source> sources;
    for (const char* name : names)
      if (const TrackSource* t = track(name)) sources.emplace_back(t->name, t->text);
    auto p = music::track::SongProgram::from_sources(entry, sources);
    if (!p) return util::fail(std::move(p).error());
    if (base) p->base = base;
    return std::make_shared<const music::track::SongProgram>(std::move(*p));
  }

  // The pause and menu music, each parsed and rendered ahead on its own; asked before it is ready, it
  // starts once it is (see update).
  struct Overlay {
    const char* document;
    const char* context;
    SongAhead song;
  };
  Overlay pause_music{"pause.track", "Pause music failed: ", {}};
  Overlay menu_music{"menu.track", "Menu music failed: ", {}};
  Overlay* overlay_pending = nullptr;

  void render_ahead(Overlay& o) {
    render_ahead(o.song,
                 [this, document = o.document]() -> util::Result<music::player::SharedProgram, std::string> {
                   const char* names[] = {document};
                   auto p = program(document, names);
                   if (!p) return util::fail(p.error().message());
                   return std::move(*p);
                 },
                 {});
  }

  // Lets go of an overlay's song rendered ahead, unless its render still runs (that would wait for it).
  static void drop_ahead(Overlay& o) {
    if (ready(o.song)) o.song = SongAhead{};
  }

  // Plays the overlay now if it is rendered (or, on an offline output, once it is), else as soon as it is.
  void play_overlay(Overlay& o) {
    overlay_pending = nullptr;
    if (!sound.has_output()) return;
    if (!o.song.render.valid()) render_ahead(o);
    if (!ready(o.song) && !sound.offline_output()) {
      overlay_pending = &o;
      return;
    }
    auto rendered = take(o.song);
    // The pause music may be asked for again at any moment; the menu music only once a run is left, so it
    // is rendered ahead again when a run pauses (see Audio::pause), not held twice while it plays.
    if (&o == &pause_music) render_ahead(o);
    if (!rendered) return report(o.context, rendered.error());
    auto& [program, prepared] = *rendered;
    auto played = overlay.play_prepared(sound, program, std::move(prepared), program->base, music_volume);
    if (!played) report(o.context, played.error().message());
    // Out of a run, nothing renders until the next one: what the menu song's render left free goes back.
    if (&o == &menu_music) music::system::give_back_memory_soon();
  }

  void stop_overlay() {
    overlay_pending = nullptr;
    overlay.stop();
  }

  static std::vector<Cue> collect_cues(const music::track::SongProgram& program, std::string_view song_name) {
    std::vector<Cue> out;
    const music::track::Song* song = program.resolve_song(song_name);
    if (!song) return out;
    const std::string prefix = std::string(song_name) + "_";
    for (const std::string& layer_name : song->layers) {
      const music::track::Layer* layer = program.resolve_layer(layer_name);
      if (!layer) continue;
      auto add = [&](const music::track::MotifInstance& instance) {
        std::string name = instance.motif;
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
        out.push_back(Cue{std::move(name), instance.start, instance.transpose});
      };
      for (const auto& instance : layer->motif_instances) add(instance);
      // Whichever alternate a pass plays, its motif marks the same moment of the song: every option's
      // instances count, and one that several options place at the same beat is one cue.
      for (const auto& group : layer->alternates)
        for (const auto& option : group)
          for (const auto& instance : option.motif_instances) add(instance);
    }
    std::stable_sort(out.begin(), out.end(), [](const Cue& a, const Cue& b) {
      return std::strong_order(a.beat, b.beat) < 0;  // a total order, NaN included
    });
    // Equal cues are neighbours once sorted unless another cue shares their beat: compare within each beat.
    std::vector<Cue> unique;
    for (Cue& cue : out) {
      bool seen = false;
      for (auto it = unique.rbegin(); it != unique.rend() && std::strong_order(it->beat, cue.beat) == 0; ++it)
        if (it->name == cue.name) seen = true;
      if (!seen) unique.push_back(std::move(cue));
    }
    return unique;
  }

  void one_shot(const OneShot& shot) {
    if (!sound.has_output()) return;
    if (stingers) {
      auto voice = music::system::sound_oneshot_varied(stingers->bank, shot.sound, shot.pitch, shot.duration);
      if (!voice) return report(std::string(shot.sound) + " sound failed: ", voice.error().message());
      sound.play(std::make_unique<music::system::VoiceSource>(std::move(*voice)), effects_volume);
    } else {
      auto samples = music::system::sequence(shot.fallback);
      sound.play(std::make_unique<music::system::BufferSource>(std::move(samples), 1),
                 effects_volume * shot.fallback_gain);
    }
  }
};

namespace {

// The default device, or silence with one line saying why: the game plays on its fallback beat clock.
music::system::SoundSystem open_output() {
  auto opened = music::system::SoundSystem::try_open();
  if (opened) return std::move(*opened);
  std::fprintf(stderr, "No audio output, playing without sound: %s\n", opened.error().message().c_str());
  return music::system::SoundSystem::silent();
}

}  // namespace

Audio::Audio() : Audio(open_output()) {}

Audio::Audio(TrackSources tracks, std::optional<std::filesystem::path> base)
    : Audio(open_output(), std::move(tracks), std::move(base)) {}

util::Result<void, std::string> Audio::watch_album(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const char* name : kMainGraphDocuments) files.push_back(dir / name);
  auto watch = util::FileWatch::open(files);
  if (!watch) return util::fail(std::move(watch).error());
  // What the album lacks was told when it was read; a reload tells it again only when it changes.
  std::string lacks;
  if (auto tracks = read_album(dir))
    if (auto graph = album_graph(*tracks)) lacks = lacks_line(dir, album_lacks(*graph));
  impl_->album.emplace(Impl::AlbumWatch{dir, std::move(*watch), {}, {}, std::move(lacks)});
  return {};
}

Audio::Audio(music::system::SoundSystem sound, TrackSources tracks, std::optional<std::filesystem::path> base)
    : impl_(std::make_unique<Impl>(std::move(sound), std::move(tracks), std::move(base))) {
  impl_->load_stinger_bank();
  impl_->build_main_graph();
  impl_->render_intro_ahead();
  impl_->render_ahead(impl_->pause_music);
  impl_->game.set_master_volume(impl_->music_volume);
  impl_->overlay.set_master_volume(impl_->music_volume);
  play_menu();
}

Audio::~Audio() = default;
Audio::Audio(Audio&&) noexcept = default;
Audio& Audio::operator=(Audio&&) noexcept = default;

void Audio::restart() {
  Impl& a = *impl_;
  a.game.stop();
  a.stop_overlay();
  a.clock = 0;
  a.applied_speed = 1;
  a.input = MusicInput{};
  a.music_pending = false;
  a.paused = false;
  if (!a.sound.has_output()) return;
  // A run plays: the menu music is not heard before the run pauses (and it is rendered again then).
  a.drop_ahead(a.menu_music);

  if (!a.main_graph.valid()) a.build_main_graph();
  if (!a.intro.render.valid()) a.render_intro_ahead();
  if (!a.pause_music.song.render.valid()) a.render_ahead(a.pause_music);
  // The graph is parsed and the intro rendered while the title shows. A run started before they are
  // ready begins at once on the fallback clock; the music joins it on a beat (see update).
  if (Impl::ready(a.intro) || a.sound.offline_output())
    a.start_music();
  else
    a.music_pending = true;
}

void Audio::update(float dt, const MusicInput& input) {
  Impl& a = *impl_;
  a.input = input;
  const float beat_before = kBeatsPerSecond * a.clock;
  a.clock += dt;
  a.follow_album();
  if (a.overlay_pending && Impl::ready(a.overlay_pending->song)) a.play_overlay(*a.overlay_pending);
  if (a.music_pending && !a.paused && Impl::ready(a.intro) &&
      std::floor(kBeatsPerSecond * a.clock) > std::floor(beat_before))
    a.start_music();
  if (input.music_stopped) {
    a.game.stop();
  } else if (std::fabs(input.speed - a.applied_speed) > kSpeedStep) {
    a.game.set_speed(input.speed);
    a.applied_speed = input.speed;
  }

  // Into the player's parameters in place: the names are there after the first frame, so nothing allocates.
  auto& live = a.game.params();
  Impl::for_each_param(input, [&live](std::string_view name, float value) {
    if (auto it = live.find(name); it != live.end())
      it->second = value;
    else
      live.emplace(std::string(name), value);
  });
  if (auto updated = a.game.update(a.sound); !updated)
    report("Song update failed: ", updated.error().message());
  a.warm_stingers();

  double p = a.game.position();
  a.music_running = p > a.last_position;
  if (p < a.last_position) a.clock = static_cast<float>(p);
  a.last_position = p;
}

const MusicInput& Audio::input() const {
  return impl_->input;
}
std::map<std::string, float, std::less<>> Audio::parameters() const {
  return Impl::params_of(impl_->input);
}

void Audio::set_music_volume(float volume) {
  impl_->music_volume = std::clamp(volume, 0.0f, 1.0f);
  impl_->game.set_master_volume(impl_->music_volume);
  impl_->overlay.set_master_volume(impl_->music_volume);
}
float Audio::music_volume() const {
  return impl_->music_volume;
}
void Audio::set_effects_volume(float volume) {
  impl_->effects_volume = std::clamp(volume, 0.0f, 1.0f);
}
float Audio::effects_volume() const {
  return impl_->effects_volume;
}

float Audio::beat() const {
  const Impl& a = *impl_;
  // The offset moves the beat back by the time the music still takes to reach the player; the game songs
  // all run at 132 bpm.
  const auto late = static_cast<float>(a.audio_offset * kBeatsPerSecond);
  if (auto b = a.game.current_song_beat()) return *b - late;
  if (!a.sound.has_output() || !a.music_running) return kBeatsPerSecond * a.clock;
  return kBeatsPerSecond * static_cast<float>(a.game.position()) - late;
}

void Audio::set_audio_offset(double seconds) {
  impl_->audio_offset = std::isfinite(seconds) ? seconds : 0.0;
}
double Audio::audio_offset() const {
  return impl_->audio_offset;
}

void Audio::start_clicks(double period) {
  Impl& a = *impl_;
  stop_clicks();
  a.stop_overlay();
  if (!a.sound.has_output()) return;
  a.clicks = std::make_shared<ClickCounter>();
  a.sound.play(std::make_unique<ClickTrack>(period, a.clicks), std::max(a.effects_volume, 0.2f));
}

void Audio::stop_clicks() {
  Impl& a = *impl_;
  if (a.clicks) a.clicks->stop.store(true, std::memory_order_relaxed);
  a.clicks.reset();
}

std::optional<double> Audio::clicks_heard() const {
  const Impl& a = *impl_;
  if (!a.clicks) return std::nullopt;
  return heard_seconds(*a.clicks, a.sound.output_latency());
}
std::optional<float> Audio::song_beat() const {
  return impl_->game.current_song_beat();
}
double Audio::position() const {
  return impl_->game.position();
}
bool Audio::music_running() const {
  return impl_->music_running;
}
bool Audio::has_output() const {
  return impl_->sound.has_output();
}

const std::vector<Cue>& Audio::current_cues() const {
  const std::string* song = impl_->game.current_song();
  return cues_of(song ? std::string_view(*song) : std::string_view("verse"));
}
const std::vector<Cue>& Audio::cues_of(std::string_view song) const {
  auto it = impl_->cues.find(song);
  return it == impl_->cues.end() ? kNoCues : it->second;
}
std::vector<float> Audio::layer_levels() const {
  std::vector<float> out;
  for (const auto& l : impl_->game.layer_levels()) out.push_back(l.peak);
  return out;
}
float Audio::master_peak() const {
  return impl_->game.master_levels().peak;
}
float Audio::master_level() const {
  return impl_->game.master_levels().rms;
}
std::optional<std::string> Audio::subtitle() const {
  return impl_->game.current_subtitle();
}
std::optional<std::string> Audio::song() const {
  const std::string* song = impl_->game.current_song();
  return song ? std::optional<std::string>(*song) : std::nullopt;
}
std::chrono::nanoseconds Audio::render_wait() const {
  return impl_->game.render_wait() + impl_->start_wait;
}

std::optional<float> cue_key(const Cue& cue) {
  if (cue.name == "wave_a") return 0.0f;
  if (cue.name == "wave_f") return -4.0f;
  if (cue.name == "wave_c") return 3.0f;
  if (cue.name == "wave_g") return -2.0f;
  if (cue.name == "surge" || cue.name == "curtain") return cue.value;
  return std::nullopt;
}

float key_at(const std::vector<Cue>& cues, double beat, float otherwise) {
  float key = otherwise;
  for (const Cue& cue : cues) {
    if (!(cue.beat <= beat)) break;
    if (auto k = cue_key(cue)) key = *k;
  }
  return key;
}

void Audio::stinger(StingerKind kind) {
  Impl& a = *impl_;
  if (!a.stingers) return;
  ++a.stingers_played;
  const auto slot = a.game.stinger_slot(Quantize::NextBeat);
  if (!slot) return;
  const auto [chord, key] = a.chord_at(*slot);
  if (auto played = a.schedule(choose_stinger(kind, chord, key), *slot, chord); !played)
    report("Stinger failed: ", played.error().message());
}

void Audio::set_voice_silenced(bool silenced) {
  impl_->voice_silenced = silenced;
}

const std::deque<ScheduledStinger>& Audio::scheduled_stingers() const {
  return impl_->scheduled;
}

std::optional<float> Audio::taunt(Taunt which) {
  Impl& a = *impl_;
  if (!a.stingers) return std::nullopt;
  const char* motif_name = which == Taunt::First ? "taunt1" : which == Taunt::Second ? "taunt2" : "taunt3";
  ++a.taunts_sung;
  // Sung in the background: the game thread never waits for the singer.
  if (const auto slot = a.game.stinger_slot(Quantize::NextBeat)) {
    const music::player::StingerSend how{a.voice_silenced ? 0.0f : 1.0f};
    if (auto played = a.schedule({motif_name, kTauntSound, 0}, *slot, a.chord_at(*slot).first, how);
        !played) {
      report("Taunt failed: ", played.error().message());
      return std::nullopt;
    }
  }
  const music::track::Motif* motif = a.stingers->bank.motif(motif_name);
  if (!motif) return 1;
  float end = 0;
  for (const auto& note : motif->notes) end = std::max(end, note.start + note.duration());
  return 1 + end;
}

MusicMemory Audio::memory() const {
  const Impl& a = *impl_;
  MusicMemory m;
  m.game_current = a.game.current_song_bytes();
  m.game_next = a.game.next_song_bytes();
  m.overlay_current = a.overlay.current_song_bytes();
  m.intro_ahead = a.intro.bytes->load(std::memory_order_relaxed);
  m.pause_ahead = a.pause_music.song.bytes->load(std::memory_order_relaxed);
  m.menu_ahead = a.menu_music.song.bytes->load(std::memory_order_relaxed);
  m.stingers = a.game.stinger_cache_bytes();
  m.retired_waiting = music::system::retired_waiting();
  return m;
}

std::uint64_t Audio::stingers_played() const {
  return impl_->stingers_played;
}
std::uint64_t Audio::taunts_sung() const {
  return impl_->taunts_sung;
}

void Audio::pop() {
  impl_->one_shot(kPop);
}
void Audio::shot() {
  impl_->one_shot(kShot);
}
void Audio::tick() {
  impl_->one_shot(kTick);
}
void Audio::graze() {
  impl_->one_shot(kGraze);
}

void Audio::pause() {
  impl_->paused = true;
  impl_->game.pause();
  impl_->play_overlay(impl_->pause_music);
  // QUIT TO TITLE from here starts the menu music at once.
  if (impl_->sound.has_output() && !impl_->menu_music.song.render.valid())
    impl_->render_ahead(impl_->menu_music);
}

void Audio::resume() {
  impl_->paused = false;
  impl_->stop_overlay();
  impl_->game.resume();
  impl_->drop_ahead(impl_->menu_music);
}

void Audio::play_menu() {
  Impl& a = *impl_;
  a.game.stop();
  a.music_running = false;
  // Out of a run (its end screen, the title): until the next one starts, nothing asks for its stingers or
  // its pause music, and the menu music is rendered beside them.
  a.game.drop_stinger_cache();
  Impl::drop_ahead(a.pause_music);
  a.play_overlay(a.menu_music);
}

float Audio::clock() const {
  return impl_->clock;
}
float Audio::applied_speed() const {
  return impl_->applied_speed;
}

}  // namespace audio
