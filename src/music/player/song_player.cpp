/*
 * Starts, switches and stops the song that plays, and answers the per-frame queries about it.
 * Every way of starting first clears the player and stores the program, then renders or receives a
 * prepared song, builds it into a mixer, gives that mixer to a sink and adopts the rest. From then
 * on the per-frame update carries parameters to the mixer and moves the next song from chosen to
 * rendered to handed over to adopted. The shared mixer state in `adopted_` marks whether a song is
 * current; without it the queries give empty or zero answers.
 */
#include "music/player/song_player.h"

#include "music/player/stingers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "music/player/out_of_memory.h"
#include "music/system/retire.h"
#include "util/random.h"

namespace music::player {

using render::DocumentBank;
using render::LayerBuffer;
using render::Params;
using render::PlayerError;
using util::kSampleRate;

SongPlayer::~SongPlayer() {
  stop();
}
SongPlayer::SongPlayer(SongPlayer&&) noexcept = default;
SongPlayer& SongPlayer::operator=(SongPlayer&&) noexcept = default;

// Looked up by name on each call, so after a reload has swapped the program the pointer leads into
// the new one. Keep no result across a step that may replace `playback_->program`.
const track::Song* SongPlayer::song() const {
  if (!playback_ || !playback_->program) return nullptr;
  return playback_->program->resolve_song(playback_->song);
}

// `playback_` alone is not enough: it exists from begin_playback on, before any song has been
// adopted.
const std::string* SongPlayer::current_song() const {
  return playback_ && adopted_.shared ? &playback_->song : nullptr;
}

float SongPlayer::param(std::string_view name) const {
  return param_value(params_, song(), name);
}

// Parameters, the mute/solo option and the adoption counters survive a restart; the playback, with
// its pass counts and fired jumps, starts afresh.
void SongPlayer::begin_playback(system::SoundSystem& sound, SharedProgram program,
                                std::optional<std::filesystem::path> base, float master_volume) {
  // Must come first, since stop also clears `playback_`, which is filled below.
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

// Static, so it touches no player state and can run on another thread. It passes no tempo and no
// pass plan, and honours mute and solo whatever a player's own option says.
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
  // Rendered ahead, the entry played its first pass.
  playback_->passes[prepared->setup.name] = 1;
  return unless_out_of_memory("entering a song", [&] { return enter_prepared(sound, *prepared); });
}

// The new song gets no tail of the old one, as no hand-over line is passed. A failed render
// returns before the current song is touched, so that one plays on.
util::Result<void, PlayerError> SongPlayer::enter_song(system::SoundSystem& sound, std::string_view name,
                                                       float skip, std::optional<float> bpm) {
  return unless_out_of_memory("entering a song", [&]() -> util::Result<void, PlayerError> {
    system::collect_retired_in_background();
    if (!playback_ || !playback_->program) return util::fail(PlayerError::unknown_song(std::string(name)));
    // Planned before the render, because the pass decides which alternates are rendered; planning
    // can also step the random generator.
    const PassPlan plan = plan_pass(name);
    auto prepared = prepare_song(*playback_->program, name, skip, bpm, params_, honour_mute_solo_, base_,
                                 std::nullopt, plan);
    if (!prepared) return util::fail(prepared.error());
    return enter_prepared(sound, **prepared);
  });
}

util::Result<void, PlayerError> SongPlayer::enter_prepared(system::SoundSystem& sound,
                                                           PreparedSong& prepared) {
  const track::SongProgram& program = *playback_->program;
  if (prepared.setup.song->seed) playback_->random = *prepared.setup.song->seed;
  // Built while the old sink still plays: should this throw, the old song has not been dropped
  // yet.
  auto built = build_song(prepared, program, master_volume_, params_);

  // The old song goes: its sink stops, its mixer is freed once the audio thread lets go of it.
  sink_.reset();
  adopted_ = {};
  next_ = std::monostate{};

  // Only the mixer moves into the sink; `built->adopted` keeps the shared state through which the
  // game thread goes on steering it. Without a sink the whole playback is dropped, not just this
  // song.
  auto sink = sound.create_sink(std::move(built->mixer));
  if (!sink) {
    stop();
    return util::fail(PlayerError::sink());
  }
  sink_ = std::move(*sink);
  adopt(std::move(*built));
  return {};
}

void SongPlayer::adopt(BuiltSong&& song) {
  playback_->song = std::move(song.name);
  playback_->fired.assign(song.jump_ats, false);
  playback_->end_time = song.end_time;
  // Read before `song.adopted` is moved from below. Lines before the entry beat count as tried, so
  // a song entered at beat 16 takes no jump from beat 8.
  playback_->lines_tried = song.adopted.skip;
  adopted_ = std::move(song.adopted);
  // A follower is built ahead of its switch, and set_master_volume reaches only the current mixer;
  // a volume changed in between arrives here.
  adopted_.shared->set_master_volume(master_volume_);
  ++adoptions_;
}

// The order matters: a pending reload gets the first chance to fill `next_`, then a jump on a
// line, then the choice at the end. Collecting and switching come last, so they see what this same
// call has chosen.
util::Result<void, PlayerError> SongPlayer::update(system::SoundSystem& sound) {
  return unless_out_of_memory("the song update", [&]() -> util::Result<void, PlayerError> {
    system::collect_retired_in_background();
    // Done before the early return, so that renders left by a stop are cleared even while nothing
    // plays. Only finished ones go; dropping a running one could block the frame.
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
    // Written on every update, so for a song with a tempo parameter a factor given to set_speed
    // lasts only until the next one. A parameter of 0.8 with scale 1.5 plays at 1.2; a negative
    // product becomes 0.
    if (adopted_.tempo_param && sink_)
      sink_->set_speed(std::max(param(adopted_.tempo_param->param) * adopted_.tempo_param->scale, 0.0f));

    if (pending_reload_) {
      try_reload(*current);
      // A reload may hand the playback the program read again, and free the one that held `current`.
      current = song();
    }
    // Anything but monostate means a next song is already under way, and there is room for one.
    // The check is repeated below because try_next_line may just have filled it.
    if (current && std::holds_alternative<std::monostate>(next_)) try_next_line(*current);
    if (current && std::holds_alternative<std::monostate>(next_)) choose_at_end(*current);
    if (auto collected = collect_next(); !collected) return collected;
    return switch_to_next(sound);
  });
}

// Only parameters are written; volumes and tempo bound to them follow at the next update.
// Parameters the snapshot does not list keep their values.
void SongPlayer::apply_snapshot(std::string_view name) {
  if (!playback_ || !playback_->program || !adopted_.shared) return;
  const track::Snapshot* snapshot = playback_->program->resolve_snapshot(name);
  if (!snapshot) return;
  for (const auto& entry : snapshot->entries) params_[entry.param] = entry.value;
}

// Song layers and mixer layers are numbered apart: with a map of {0, none, 1}, song layer 2 sets
// mixer layer 1 and song layer 1 does nothing. A layer with a volume binding is overwritten again
// by the next update.
void SongPlayer::set_layer_volume(std::size_t song_layer, float volume) {
  if (!adopted_.shared || song_layer >= adopted_.layer_map.size() || !adopted_.layer_map[song_layer]) return;
  adopted_.shared->set_layer_volume(*adopted_.layer_map[song_layer], std::max(volume, 0.0f));
}

void SongPlayer::set_master_volume(float volume) {
  master_volume_ = std::max(volume, 0.0f);
  if (adopted_.shared) adopted_.shared->set_master_volume(master_volume_);
}

// Layers without a mixer layer yield zero levels instead of being left out, so an index here is
// still the song layer's index.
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

// With a latency of 0.08 s, a mixer at 10.0 s is heard at 9.92 s; at 0.05 s nothing has been heard
// yet, and the result is held at 0.
double SongPlayer::position() const {
  if (!adopted_.shared) return 0.0;
  return std::max(adopted_.shared->position() - latency_, 0.0);
}

std::optional<float> SongPlayer::current_song_beat() const {
  if (!playback_ || !adopted_.shared) return std::nullopt;
  // The elapsed frames, unlike the position, do not jump back when a song loops in the mixer: the beat of
  // a song that repeats itself keeps growing.
  double seconds = static_cast<double>(adopted_.shared->elapsed_frames()) / kSampleRate - latency_;
  // For example, 88,200 elapsed frames are 2.0 s; less a latency of 0.1 s that is 1.9 s, or beat
  // 3.8 at a steady 120 bpm.
  return static_cast<float>(adopted_.tempo.curve().beat_at(std::max(seconds, 0.0)));
}

// The last entry that has begun wins, which relies on the list being in beat order: with entries
// at beats 4 and 8, beat 6 shows the first. An entry with empty text ends the one before it.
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
// A refused seek changes nothing. Seeking back lowers `lines_tried`, so later lines come up again,
// but the `fired` flags stay as they are.
bool SongPlayer::seek(double seconds) {
  if (!sink_ || !sink_->try_seek(seconds)) return false;
  // The lines before the new place are not tried again (the mixer may answer the seek a buffer later).
  if (playback_ && adopted_.shared)
    playback_->lines_tried = adopted_.tempo.curve().beat_at(std::max(seconds, 0.0));
  return true;
}

// Counts the next song only once it is built and handed over; while it still renders the answer is
// 0.
std::size_t SongPlayer::next_song_bytes() const {
  if (const auto* handed = std::get_if<HandedOver>(&next_)) return handed->song->adopted.buffer_bytes;
  return 0;
}

// Uses capacity rather than size, since that is the memory held: room for 1,000 floats counts as
// 4,000 bytes. Layers without a buffer add nothing.
std::size_t SongPlayer::prepared_bytes(const PreparedEntry& prepared) {
  std::size_t bytes = 0;
  if (prepared)
    for (const auto& buffer : prepared->buffers)
      if (buffer) bytes += buffer->capacity() * sizeof(float);
  return bytes;
}

void SongPlayer::drop_stinger_cache() {
  stingers_.drop_cache();
  system::give_back_memory_soon();
}

// Can be called again when already stopped. The sink goes before `adopted_`, so playback ends
// before the game-side ends of its mixer are released.
void SongPlayer::stop() {
  pending_reload_.reset();
  sink_.reset();
  adopted_ = {};
  playback_.reset();
  // Moved out before `next_` is cleared, as destroying the task of a running render here could
  // make stop wait for it; update drops it once it is ready.
  if (auto* rendering = std::get_if<Rendering>(&next_)) abandoned_.push_back(std::move(rendering->result));
  next_ = std::monostate{};
  stingers_.drop_pending();
  // Nothing renders for this player until it plays again: what its songs leave free goes back. (Between
  // songs it stays: the next song's render reuses it, where pages given back would be faulted in again.)
  system::give_back_memory_soon();
  system::collect_retired_in_background();
}

}  // namespace music::player
