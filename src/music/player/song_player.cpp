#include "music/player/song_player.h"

#include "music/player/stingers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "music/system/retire.h"
#include "util/random.h"

namespace music::player {

using render::DocumentBank;
using render::LayerBuffer;
using render::Params;
using render::PlayerError;
using util::kSampleRate;

namespace {

constexpr double kChooseAhead = 0.5;  // seconds before the end at which the next song is chosen
constexpr std::uint64_t kWaitAheadFrames = kSampleRate / 10;  // mixer frames before the switch to wait

// The song's defaults overlaid with the live values.
Params effective_params(const std::map<std::string, float>& defaults, const Params& live) {
  Params out(defaults.begin(), defaults.end());
  for (const auto& [name, value] : live) out[name] = value;
  return out;
}

float lookup(const Params& live, const track::Song* song, std::string_view name) {
  if (auto it = live.find(name); it != live.end()) return it->second;
  if (song)
    for (const auto& [n, v] : song->params)
      if (n == name) return v;
  return 0.0f;
}

// A song resolved against a program: its layers, tempo, start and end frames.
struct SongSetup {
  std::string name;
  const track::Song* song = nullptr;
  std::vector<const track::Layer*> layers;
  CurrentTempo tempo;
  float skip = 0;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
};

util::Result<SongSetup, PlayerError> setup_song(const track::SongProgram& program, std::string_view name,
                                                float skip, std::optional<float> bpm) {
  const track::Song* song = program.resolve_song(name);
  if (!song) return util::fail(PlayerError::unknown_song(std::string(name)));
  SongSetup s;
  s.name = std::string(name);
  s.song = song;
  for (const std::string& layer_name : song->layers) {
    const track::Layer* layer = program.resolve_layer(layer_name);
    if (!layer) return util::fail(PlayerError::unknown_layer(layer_name));
    s.layers.push_back(layer);
  }
  DocumentBank bank(program);
  s.tempo.bpm = std::max(bpm.value_or(song->tempo.bpm), 1.0f);
  s.tempo.ratio = std::max(song->tempo.ratio, 0.001f);
  s.tempo.length =
      std::max(render::song_length(*song, s.layers, bank), std::numeric_limits<float>::epsilon());
  s.tempo.beats_per_bar = std::max(static_cast<float>(song->signature.beats_per_bar), 1.0f);
  s.skip = skip;
  s.start_frame = frames_at(s.tempo.curve(), std::max(skip, 0.0f));
  s.end_frame = render::song_end_frame(s.tempo.curve(), s.tempo.length);
  return s;
}

// A song whose only jump is an unconditional jump to itself, without tempo change, loops in the mixer.
std::optional<float> song_loop_skip(const SongSetup& s) {
  const auto& jumps = s.song->jumps;
  if (jumps.size() != 1) return std::nullopt;
  const track::Jump& j = jumps.front();
  if (j.condition || j.tempo.kind != track::JumpTempo::Kind::None || !(j.skip < s.tempo.length) ||
      j.target != s.name)
    return std::nullopt;
  return j.skip;
}

}  // namespace

std::uint64_t frames_at(const track::Tempo& tempo, double beat) {
  double f = std::floor(tempo.seconds_at(beat) * kSampleRate);
  if (!(f > 0)) return 0;
  if (f >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(f);
}

// Rendered on a song-preparation thread: the setup and one optional buffer per song layer.
struct PreparedSong {
  SongSetup setup;
  std::vector<std::optional<LayerBuffer>> buffers;
};

namespace {

// Every layer of a resolved song, with the live parameters over the song's defaults.
util::Result<std::vector<std::optional<LayerBuffer>>, PlayerError> render_setup(
    const track::SongProgram& program, const SongSetup& setup, const Params& live, bool honour_mute_solo,
    const std::optional<std::filesystem::path>& base) {
  DocumentBank bank(program);
  const Params params = effective_params(setup.song->params, live);
  return render::render_layers_threaded(setup.layers, bank, base, honour_mute_solo, setup.tempo.curve(),
                                        params);
}

util::Result<std::shared_ptr<PreparedSong>, PlayerError> prepare_song(
    const track::SongProgram& program, std::string_view name, float skip, std::optional<float> bpm,
    const Params& live, bool honour_mute_solo, const std::optional<std::filesystem::path>& base) {
  auto setup = setup_song(program, name, skip, bpm);
  if (!setup) return util::fail(setup.error());
  auto buffers = render_setup(program, *setup, live, honour_mute_solo, base);
  if (!buffers) return util::fail(buffers.error());
  auto prepared = std::make_shared<PreparedSong>();
  prepared->setup = std::move(*setup);
  prepared->buffers = std::move(*buffers);
  return prepared;
}

}  // namespace

util::Result<RenderedLayers, PlayerError> render_song_layers(
    const track::SongProgram& program, std::string_view name, const Params& live, bool honour_mute_solo,
    const std::optional<std::filesystem::path>& base) {
  auto setup = setup_song(program, name, 0.0f, std::nullopt);
  if (!setup) return util::fail(setup.error());
  auto buffers = render_setup(program, *setup, live, honour_mute_solo, base);
  if (!buffers) return util::fail(buffers.error());
  return RenderedLayers{std::move(*buffers), static_cast<double>(setup->end_frame) / kSampleRate};
}

struct BuiltSong {
  std::string name;
  std::unique_ptr<mixer::MasterMix> mixer;  // until handed to a sink or sent as a follower
  AdoptedSong adopted;
  std::optional<double> end_time;  // of the playback: none for a song that loops in its mixer
  std::size_t jump_ats = 0;        // of the song, each fired once per play
};

namespace {

// Builds what the player adopts from a rendered song: its layer map, volume bindings, subtitles, shared mix,
// loop or end switch and mixer. The mixer is not yet in a sink: a song entered at once gets one, a follower
// is handed to the mixer that plays now.
std::unique_ptr<BuiltSong> build_song(PreparedSong& prepared, const track::SongProgram& program,
                                      float master_volume, const Params& live) {
  const SongSetup& s = prepared.setup;
  auto built = std::make_unique<BuiltSong>();
  AdoptedSong& a = built->adopted;
  built->name = s.name;
  a.tempo = s.tempo;
  a.tempo_param = s.song->tempo_param;
  built->jump_ats = s.song->jump_ats.size();
  const track::Tempo curve = s.tempo.curve();

  std::vector<mixer::MixerLayer> layers;
  std::vector<float> volumes;
  for (std::size_t i = 0; i < s.layers.size(); ++i) {
    const track::Layer& layer = *s.layers[i];
    a.bindings.push_back(layer.volume_binding);
    std::optional<LayerBuffer>& buffer = prepared.buffers[i];
    if (!buffer || buffer->empty()) {
      a.layer_map.push_back(std::nullopt);
      continue;
    }
    a.layer_map.push_back(layers.size());
    float volume = layer.volume;
    if (layer.volume_binding)
      volume =
          std::max(lookup(live, s.song, layer.volume_binding->param) * layer.volume_binding->scale, 0.0f);
    volumes.push_back(volume);
    layers.emplace_back(std::move(*buffer), layer.loop.has_value(),
                        frames_at(curve, std::max(layer.loop_skip, 0.0f)), s.start_frame);
  }
  if (const track::SubtitleTrack* track = program.resolve_subtitles(s.name)) a.subtitles = track->subtitles;

  a.shared = mixer::SharedMix::make(volumes, master_volume);
  std::optional<mixer::SongLoop> loop;
  std::optional<std::uint64_t> follower_switch;
  if (auto skip = song_loop_skip(s)) {
    loop = mixer::SongLoop{frames_at(curve, *skip), s.end_frame};
  } else {
    follower_switch = s.end_frame;
    a.switch_frame = s.end_frame;
    built->end_time = layers.empty() ? 0.0 : static_cast<double>(s.end_frame) / kSampleRate;
    a.shared->set_expects_follower(true);
  }
  std::uint64_t hold_frames = 0;
  if (follower_switch) {
    // One bar before the end, at the tempo the song ends in.
    const double end_beat = curve.beat_at(static_cast<double>(s.end_frame) / kSampleRate);
    const std::uint64_t bar_start = frames_at(curve, std::max(end_beat - s.tempo.beats_per_bar, 0.0));
    hold_frames = s.end_frame - std::min(bar_start, s.end_frame);
  }
  auto [stinger_tx, stinger_rx] = system::channel<mixer::PendingStinger>();
  auto [follower_tx, follower_rx] = system::channel<std::unique_ptr<mixer::MasterMix>>();
  a.stingers = std::move(stinger_tx);
  a.followers = std::move(follower_tx);
  built->mixer =
      std::make_unique<mixer::MasterMix>(std::move(layers), a.shared, s.start_frame, loop, follower_switch,
                                         std::move(stinger_rx), std::move(follower_rx), hold_frames);
  return built;
}

}  // namespace

SongPlayer::~SongPlayer() {
  stop();
}
SongPlayer::SongPlayer(SongPlayer&&) noexcept = default;
SongPlayer& SongPlayer::operator=(SongPlayer&&) noexcept = default;

const track::Song* SongPlayer::song() const {
  if (!playback_ || !playback_->program) return nullptr;
  return playback_->program->resolve_song(playback_->song);
}

const std::string* SongPlayer::current_song() const {
  return playback_ && adopted_.shared ? &playback_->song : nullptr;
}

float SongPlayer::param(std::string_view name) const {
  return lookup(params_, song(), name);
}

void SongPlayer::begin_playback(system::SoundSystem& sound, SharedProgram program,
                                std::optional<std::filesystem::path> base, float master_volume) {
  stop();
  master_volume_ = std::max(master_volume, 0.0f);
  latency_ = sound.output_latency();
  waits_for_renders_ = sound.offline_output().has_value();
  playback_ = Playback{};
  playback_->program = std::move(program);
  base_ = std::move(base);
}

util::Result<void, PlayerError> SongPlayer::play(system::SoundSystem& sound, SharedProgram program,
                                                 std::string_view entry,
                                                 std::optional<std::filesystem::path> base,
                                                 float master_volume) {
  begin_playback(sound, std::move(program), std::move(base), master_volume);
  return enter_song(sound, entry, 0.0f, std::nullopt);
}

util::Result<void, PlayerError> SongPlayer::play_at(system::SoundSystem& sound, SharedProgram program,
                                                    std::string_view entry,
                                                    std::optional<std::filesystem::path> base,
                                                    double offset) {
  auto result = play(sound, std::move(program), entry, std::move(base));
  if (result) seek(offset);
  return result;
}

util::Result<SongPlayer::PreparedEntry, PlayerError> SongPlayer::prepare_entry(
    const track::SongProgram& program, std::string_view entry, const Params& params,
    const std::optional<std::filesystem::path>& base) {
  return prepare_song(program, entry, 0.0f, std::nullopt, params, true, base);
}

util::Result<void, PlayerError> SongPlayer::play_prepared(system::SoundSystem& sound, SharedProgram program,
                                                          PreparedEntry prepared,
                                                          std::optional<std::filesystem::path> base,
                                                          float master_volume) {
  begin_playback(sound, std::move(program), std::move(base), master_volume);
  if (!prepared) return util::fail(PlayerError::unknown_song(""));
  return enter_prepared(sound, *prepared);
}

util::Result<void, PlayerError> SongPlayer::enter_song(system::SoundSystem& sound, std::string_view name,
                                                       float skip, std::optional<float> bpm) try {
  system::collect_retired_in_background();
  if (!playback_ || !playback_->program) return util::fail(PlayerError::unknown_song(std::string(name)));
  auto prepared = prepare_song(*playback_->program, name, skip, bpm, params_, honour_mute_solo_, base_);
  if (!prepared) return util::fail(prepared.error());
  return enter_prepared(sound, **prepared);
} catch (const std::bad_alloc&) {
  // Memory ran out on the game thread: the music says so and stops; the game goes on.
  return util::fail(PlayerError::out_of_memory("entering a song"));
} catch (const std::length_error&) {
  return util::fail(PlayerError::out_of_memory("entering a song"));
}

util::Result<void, PlayerError> SongPlayer::enter_prepared(system::SoundSystem& sound,
                                                           PreparedSong& prepared) try {
  const track::SongProgram& program = *playback_->program;
  if (prepared.setup.song->seed) playback_->random = *prepared.setup.song->seed;
  auto built = build_song(prepared, program, master_volume_, params_);

  // The old song goes: its sink stops, its mixer is freed once the audio thread lets go of it.
  sink_.reset();
  adopted_ = {};
  next_ = std::monostate{};

  auto sink = sound.create_sink(std::move(built->mixer));
  if (!sink) {
    stop();
    return util::fail(PlayerError::sink());
  }
  sink_ = std::move(*sink);
  adopt(std::move(*built));
  return {};
} catch (const std::bad_alloc&) {
  // Memory ran out on the game thread: the music says so and stops; the game goes on.
  return util::fail(PlayerError::out_of_memory("entering a song"));
} catch (const std::length_error&) {
  return util::fail(PlayerError::out_of_memory("entering a song"));
}

void SongPlayer::adopt(BuiltSong&& song) {
  playback_->song = std::move(song.name);
  playback_->fired.assign(song.jump_ats, false);
  playback_->end_time = song.end_time;
  adopted_ = std::move(song.adopted);
  adopted_.shared->set_master_volume(master_volume_);
  ++adoptions_;
}

bool SongPlayer::test_condition(const track::Condition& condition) {
  float value = 0;
  switch (condition.source.kind) {
    case track::ConditionSource::Kind::Param:
      value = param(condition.source.param);
      break;
    case track::ConditionSource::Kind::Plays:
      if (playback_) {
        auto it = playback_->plays.find(playback_->song);
        value = it == playback_->plays.end() ? 0.0f : static_cast<float>(it->second);
      }
      break;
    case track::ConditionSource::Kind::Random: {
      std::uint32_t state = playback_ ? playback_->random : 0x2545F491u;
      const std::uint32_t x = util::xorshift32(state);
      if (playback_) playback_->random = state;
      value = static_cast<float>(static_cast<double>(x) * 0x1p-32);
      break;
    }
  }
  switch (condition.comparison) {
    case track::Comparison::Less:
      return value < condition.value;
    case track::Comparison::LessEqual:
      return value <= condition.value;
    case track::Comparison::Greater:
      return value > condition.value;
    case track::Comparison::GreaterEqual:
      return value >= condition.value;
    case track::Comparison::Equal:
      return value == condition.value;
    case track::Comparison::NotEqual:
      return value != condition.value;
  }
  return false;
}

std::optional<ChosenJump> SongPlayer::choose(const track::Jump& jump) const {
  if (!playback_ || !playback_->program || !playback_->program->resolve_jump(jump)) return std::nullopt;
  ChosenJump c;
  c.target = jump.target;
  c.skip = jump.skip;
  c.via = jump.via;
  switch (jump.tempo.kind) {
    case track::JumpTempo::Kind::None:
      break;
    case track::JumpTempo::Kind::Absolute:
      c.bpm = jump.tempo.value;
      break;
    case track::JumpTempo::Kind::Carry:
      c.bpm = jump.tempo.value * adopted_.tempo.bpm * adopted_.tempo.ratio;
      break;
  }
  return c;
}

util::Result<void, PlayerError> SongPlayer::trigger_jump(system::SoundSystem& sound, std::size_t index) {
  const track::Song* s = song();
  if (!s || index >= s->jumps.size()) return util::fail(PlayerError::no_jump(index));
  const track::Jump& jump = s->jumps[index];
  ChosenJump c;
  c.target = jump.target;
  c.skip = jump.skip;
  c.via = jump.via;
  if (auto chosen = choose(jump)) c.bpm = chosen->bpm;
  auto entered = enter_song(sound, c.target, c.skip, c.bpm);
  if (!entered) return entered;
  // The transition goes to the new song's mixer: the old one has just been stopped.
  fire_transition(c.via);
  return {};
}

void SongPlayer::fire_transition(const std::optional<track::Via>& via) {
  if (!via || !playback_ || !playback_->program || !adopted_.stingers || !adopted_.shared) return;
  DocumentBank bank(*playback_->program);
  track::Layer layer = one_motif_layer(via->motif, via->sound, 0.0f);
  auto buffer = render::render_layer(layer, adopted_.tempo.curve(), bank, base_);
  if (!buffer || buffer->empty()) return;
  adopted_.stingers->send(
      {std::make_unique<std::vector<float>>(std::move(*buffer)), adopted_.shared->position_frames()});
}

util::Result<void, PlayerError> SongPlayer::update(system::SoundSystem& sound) try {
  system::collect_retired_in_background();
  std::erase_if(abandoned_, [](const auto& render) { return render.ready(); });
  if (!playback_ || !adopted_.shared) return {};
  if (auto sent = send_sung_stingers(); !sent) return sent;
  const track::Song* current = song();
  if (!current) return {};

  // Volume bindings and the tempo parameter follow the live parameters.
  for (std::size_t i = 0; i < adopted_.bindings.size() && i < adopted_.layer_map.size(); ++i)
    if (adopted_.bindings[i] && adopted_.layer_map[i])
      adopted_.shared->set_layer_volume(
          *adopted_.layer_map[i],
          std::max(param(adopted_.bindings[i]->param) * adopted_.bindings[i]->scale, 0.0f));
  if (adopted_.tempo_param && sink_)
    sink_->set_speed(std::max(param(adopted_.tempo_param->param) * adopted_.tempo_param->scale, 0.0f));

  // Jump-ats whose beat has passed (mixer position, without latency).
  const double beat = adopted_.tempo.curve().beat_at(adopted_.shared->position());
  for (std::size_t k = 0; k < current->jump_ats.size() && k < playback_->fired.size(); ++k) {
    if (playback_->fired[k]) continue;
    const track::JumpAt& at = current->jump_ats[k];
    std::optional<float> at_beat = at.at.beat_in(current->markers);
    if (!at_beat || static_cast<double>(*at_beat) > beat) continue;
    playback_->fired[k] = true;
    if (at.jump.condition && !test_condition(*at.jump.condition)) continue;
    std::optional<ChosenJump> chosen = choose(at.jump);
    if (!chosen) continue;
    auto entered = enter_song(sound, chosen->target, chosen->skip, chosen->bpm);
    if (!entered) return entered;
    fire_transition(chosen->via);  // into the new mixer: the old one has just been stopped
    break;
  }
  current = song();
  if (!current || !adopted_.shared) return {};

  // Choosing the next song half a second before the end; it renders in the background.
  if (std::holds_alternative<std::monostate>(next_) && playback_->end_time &&
      mixer_position() + kChooseAhead >= *playback_->end_time) {
    ++playback_->plays[playback_->song];
    for (const track::Jump& jump : current->jumps) {
      if (jump.condition && !test_condition(*jump.condition)) continue;
      std::optional<ChosenJump> chosen = choose(jump);
      if (!chosen) continue;
      // The task's handle waits for it when dropped, so a player that is stopped or destroyed mid-render
      // waits for it instead of leaving the render running into process teardown.
      Rendering rendering{
          util::run_in_background([program = playback_->program, jump = *chosen, params = params_,
                                   honour = honour_mute_solo_, base = base_] {
            return prepare_song(*program, jump.target, jump.skip, jump.bpm, params, honour, base);
          }),
          *chosen};
      next_ = std::move(rendering);
      break;
    }
  }

  // Collecting the render: polled, or waited for once the end has been reached.
  if (auto* rendering = std::get_if<Rendering>(&next_)) {
    bool ready = rendering->result.ready();
    // Wait once the mixer is about to reach its switch frame: the follower must be there before it, or
    // the hand-over comes late. The mixer runs ahead of what is heard, so the heard position would be
    // too late a signal; and an output pulled faster than real time needs the wait just the same.
    bool must_wait = adopted_.switch_frame &&
                     adopted_.shared->position_frames() + kWaitAheadFrames >= *adopted_.switch_frame;
    if (!ready && waits_for_renders_ &&
        (must_wait || (playback_->end_time && mixer_position() >= *playback_->end_time))) {
      const auto start = std::chrono::steady_clock::now();
      rendering->result.wait();
      render_wait_ += std::chrono::steady_clock::now() - start;
      ready = true;
    }
    if (ready) {
      auto result = rendering->result.get();
      ChosenJump jump = std::move(rendering->jump);
      next_ = std::monostate{};
      if (!result) {
        // The current song plays out and ends; no next song until the game plays again.
        playback_->end_time.reset();
        adopted_.shared->set_expects_follower(false);
        return util::fail(result.error());
      }
      auto follower = build_song(**result, *playback_->program, master_volume_, params_);
      std::uint64_t position_now = adopted_.shared->position_frames();
      if (adopted_.followers && adopted_.followers->send(std::move(follower->mixer))) {
        if (adopted_.shared->held_bars() > 0 ||
            (adopted_.switch_frame && position_now > *adopted_.switch_frame)) {
          ++late_handovers_;
          last_late_ = jump.target;
        }
        next_ = HandedOver{std::shared_ptr<BuiltSong>(std::move(follower)), std::move(jump)};
      } else {
        next_ = Orphaned{std::move(jump)};
      }
    }
  }

  // Switching at the end frame: adopt the follower once the mixer has taken it over, or enter an orphaned
  // one.
  const bool at_end =
      playback_->end_time && (mixer_position() >= *playback_->end_time || adopted_.shared->held_bars() > 0);
  if (at_end) {
    if (auto* handed = std::get_if<HandedOver>(&next_); handed && adopted_.shared->handed_over()) {
      std::shared_ptr<BuiltSong> next_song = std::move(handed->song);
      ChosenJump jump = std::move(handed->jump);
      next_ = std::monostate{};
      adopt(std::move(*next_song));
      fire_transition(jump.via);
    } else if (auto* orphaned = std::get_if<Orphaned>(&next_)) {
      ChosenJump jump = std::move(orphaned->jump);
      next_ = std::monostate{};
      auto entered = enter_song(sound, jump.target, jump.skip, jump.bpm);
      if (!entered) return entered;
      fire_transition(jump.via);
    }
  }
  return {};
} catch (const std::bad_alloc&) {
  // Memory ran out on the game thread: the music says so and stops; the game goes on.
  return util::fail(PlayerError::out_of_memory("the song update"));
} catch (const std::length_error&) {
  return util::fail(PlayerError::out_of_memory("the song update"));
}

void SongPlayer::apply_snapshot(std::string_view name) {
  if (!playback_ || !playback_->program || !adopted_.shared) return;
  const track::Snapshot* snapshot = playback_->program->resolve_snapshot(name);
  if (!snapshot) return;
  for (const auto& entry : snapshot->entries) params_[entry.param] = entry.value;
}

void SongPlayer::set_layer_volume(std::size_t song_layer, float volume) {
  if (!adopted_.shared || song_layer >= adopted_.layer_map.size() || !adopted_.layer_map[song_layer]) return;
  adopted_.shared->set_layer_volume(*adopted_.layer_map[song_layer], std::max(volume, 0.0f));
}

void SongPlayer::set_master_volume(float volume) {
  master_volume_ = std::max(volume, 0.0f);
  if (adopted_.shared) adopted_.shared->set_master_volume(master_volume_);
}

std::vector<Levels> SongPlayer::layer_levels() const {
  std::vector<Levels> out;
  if (!adopted_.shared) return out;
  out.reserve(adopted_.layer_map.size());
  for (const auto& index : adopted_.layer_map)
    out.push_back(index ? adopted_.shared->layer_levels(*index) : Levels{});
  return out;
}

Levels SongPlayer::master_levels() const {
  return adopted_.shared ? adopted_.shared->master_levels() : Levels{};
}

double SongPlayer::mixer_position() const {
  return adopted_.shared ? adopted_.shared->position() : 0.0;
}

double SongPlayer::position() const {
  if (!adopted_.shared) return 0.0;
  return std::max(adopted_.shared->position() - latency_, 0.0);
}

std::optional<float> SongPlayer::current_song_beat() const {
  if (!playback_ || !adopted_.shared) return std::nullopt;
  // The elapsed frames, unlike the position, do not jump back when a song loops in the mixer: the beat of
  // a song that repeats itself keeps growing.
  double seconds = static_cast<double>(adopted_.shared->elapsed_frames()) / kSampleRate - latency_;
  return static_cast<float>(adopted_.tempo.curve().beat_at(std::max(seconds, 0.0)));
}

std::optional<std::string> SongPlayer::current_subtitle() const {
  double b = current_song_beat().value_or(0.0f);
  const track::Subtitle* found = nullptr;
  for (const auto& subtitle : adopted_.subtitles)
    if (static_cast<double>(subtitle.beat) <= b) found = &subtitle;
  if (!found || found->text.empty()) return std::nullopt;
  return found->text;
}

void SongPlayer::pause() {
  if (sink_) sink_->pause();
}
void SongPlayer::resume() {
  if (sink_) sink_->resume();
}
bool SongPlayer::is_paused() const {
  return sink_ && sink_->is_paused();
}
bool SongPlayer::is_playing() const {
  return sink_ && !sink_->empty();
}
void SongPlayer::set_speed(float factor) {
  if (sink_) sink_->set_speed(factor);
}
bool SongPlayer::seek(double seconds) {
  return sink_ && sink_->try_seek(seconds);
}

void SongPlayer::stop() {
  sink_.reset();
  adopted_ = {};
  playback_.reset();
  if (auto* rendering = std::get_if<Rendering>(&next_)) abandoned_.push_back(std::move(rendering->result));
  next_ = std::monostate{};
  stingers_.drop_pending();
  system::collect_retired_in_background();
}

}  // namespace music::player
