#include "music/player/song_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "music/mixer/duck.h"
#include "music/player/out_of_memory.h"
#include "music/render/sung_phrase.h"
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
// Seconds before a line (a bar line or beat a jump may be taken on) at which its jumps are tried and the
// chosen one starts to render: long enough for a song and the outgoing tail to render on two cores, short
// enough that the music answers on the next bar.
constexpr double kLineLookahead = 0.25;
// A follower must reach the mixer this many frames before its line, or it would come in late.
constexpr std::uint64_t kLineMarginFrames = 1024;

}  // namespace

util::Result<RenderedLayers, PlayerError> render_song_layers(
    const track::SongProgram& program, std::string_view name, const Params& live, bool honour_mute_solo,
    const std::optional<std::filesystem::path>& base) {
  auto prepared = prepare_song(program, name, 0.0f, std::nullopt, live, honour_mute_solo, base);
  if (!prepared) return util::fail(prepared.error());
  return RenderedLayers{std::move((*prepared)->buffers),
                        static_cast<double>((*prepared)->setup.end_frame) / kSampleRate};
}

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
  return param_value(params_, song(), name);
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
  return unless_out_of_memory("entering a song", [&] { return enter_prepared(sound, *prepared); });
}

util::Result<void, PlayerError> SongPlayer::enter_song(system::SoundSystem& sound, std::string_view name,
                                                       float skip, std::optional<float> bpm) {
  return unless_out_of_memory("entering a song", [&]() -> util::Result<void, PlayerError> {
    system::collect_retired_in_background();
    if (!playback_ || !playback_->program) return util::fail(PlayerError::unknown_song(std::string(name)));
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
}

void SongPlayer::adopt(BuiltSong&& song) {
  playback_->song = std::move(song.name);
  playback_->fired.assign(song.jump_ats, false);
  playback_->end_time = song.end_time;
  playback_->lines_tried = song.adopted.skip;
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

std::size_t SongPlayer::choose_option(track::PassChoice how, std::size_t options, std::uint32_t pass,
                                      const std::string& key) {
  if (options < 2) return 0;
  std::size_t pick = 0;
  switch (how) {
    case track::PassChoice::Sequence:
      pick = pass % options;
      break;
    case track::PassChoice::Plays:
      pick = std::min<std::size_t>(pass, options - 1);
      break;
    case track::PassChoice::Random: {
      const std::uint32_t x = util::xorshift32(playback_->random);
      auto last = playback_->last_option.find(key);
      if (last == playback_->last_option.end()) {
        pick = x % options;
      } else {
        // Any option but the one of the pass before.
        pick = x % (options - 1);
        if (pick >= last->second) ++pick;
      }
      break;
    }
  }
  playback_->last_option[key] = pick;
  return pick;
}

PassPlan SongPlayer::plan_pass(std::string_view name) {
  PassPlan plan;
  if (!playback_ || !playback_->program) return plan;
  const track::Song* song = playback_->program->resolve_song(name);
  if (!song || !passes_differ(*playback_->program, *song)) return plan;
  const std::string key(name);
  const std::uint32_t pass = playback_->passes[key]++;
  plan.layers.assign(song->layers.size(), 0);
  plan.groups.resize(song->layers.size());
  for (std::size_t i = 0; i < song->layers.size(); ++i) {
    std::string layer_name = song->layers[i];
    if (auto alt = song->layer_alternates.find(i); alt != song->layer_alternates.end()) {
      plan.layers[i] =
          choose_option(song->passes, alt->second.size() + 1, pass, key + "#" + std::to_string(i));
      if (plan.layers[i] > 0) layer_name = alt->second[plan.layers[i] - 1];
    }
    const track::Layer* layer = playback_->program->resolve_layer(layer_name);
    if (!layer) continue;
    for (std::size_t g = 0; g < layer->alternates.size(); ++g)
      plan.groups[i].push_back(choose_option(layer->passes, layer->alternates[g].size(), pass,
                                             key + "/" + layer_name + "#" + std::to_string(g)));
  }
  return plan;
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

util::Result<void, PlayerError> SongPlayer::update(system::SoundSystem& sound) {
  return unless_out_of_memory("the song update", [&]() -> util::Result<void, PlayerError> {
    system::collect_retired_in_background();
    std::erase_if(abandoned_, [](const auto& render) { return render.ready(); });
    std::erase_if(abandoned_stingers_, [](const auto& render) { return render.ready(); });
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

    if (pending_reload_) {
      try_reload(*current);
      current = song();  // a reload may have taken the program the song came from
      if (!current) return {};
    }
    if (std::holds_alternative<std::monostate>(next_)) try_next_line(*current);
    if (std::holds_alternative<std::monostate>(next_)) choose_at_end(*current);
    if (auto collected = collect_next(); !collected) return collected;
    return switch_to_next(sound);
  });
}

std::optional<double> SongPlayer::next_line(const track::Song& current, double after) const {
  const double length = adopted_.tempo.length;
  const double bar = adopted_.tempo.beats_per_bar;
  auto next_on = [&](track::JumpLines lines) {
    const double step = lines == track::JumpLines::Bar ? bar : 1.0;
    return (std::floor(after / step) + 1) * step;
  };
  std::optional<double> best;
  auto consider = [&](double line) {
    if (line > after && line < length && (!best || line < *best)) best = line;
  };
  for (const track::Jump& jump : current.jumps)
    if (jump.lines) consider(next_on(*jump.lines));
  for (std::size_t k = 0; k < current.jump_ats.size() && k < playback_->fired.size(); ++k) {
    const track::JumpAt& at = current.jump_ats[k];
    const std::optional<float> beat = at.at.beat_in(current.markers);
    if (!beat || (playback_->fired[k] && !at.jump.lines)) continue;
    // A jump-at whose beat has passed (a song entered past it) is taken on its next line.
    if (*beat > after)
      consider(*beat);
    else
      consider(next_on(at.jump.lines.value_or(track::JumpLines::Beat)));
  }
  return best;
}

void SongPlayer::try_next_line(const track::Song& current) {
  const track::Tempo curve = adopted_.tempo.curve();
  const std::uint64_t now = adopted_.shared->position_frames();
  // Lines too close to make it in time are passed over.
  const double soonest = curve.beat_at(static_cast<double>(now + kLineMarginFrames) / kSampleRate);
  const double after = std::max(playback_->lines_tried, soonest);
  const std::optional<double> line = next_line(current, after);
  if (!line) return;
  const std::uint64_t frame = frames_at(curve, *line);
  if (static_cast<double>(frame) / kSampleRate > static_cast<double>(now) / kSampleRate + kLineLookahead)
    return;

  // The jumps written for this line, in order: "@jump ... at" lines first, then the jump-ats.
  const double bar = adopted_.tempo.beats_per_bar;
  auto on_grid = [&](track::JumpLines lines) {
    const double step = lines == track::JumpLines::Bar ? bar : 1.0;
    return std::fabs(*line / step - std::round(*line / step)) < 1e-4;
  };
  std::vector<const track::Jump*> candidates;
  for (const track::Jump& jump : current.jumps)
    if (jump.lines && on_grid(*jump.lines)) candidates.push_back(&jump);
  for (std::size_t k = 0; k < current.jump_ats.size() && k < playback_->fired.size(); ++k) {
    const track::JumpAt& at = current.jump_ats[k];
    const std::optional<float> beat = at.at.beat_in(current.markers);
    if (!beat || (playback_->fired[k] && !at.jump.lines)) continue;
    const bool passed = *beat <= after;
    const bool here =
        passed ? on_grid(at.jump.lines.value_or(track::JumpLines::Beat)) : std::fabs(*beat - *line) < 1e-4;
    if (!here) continue;
    playback_->fired[k] = true;
    candidates.push_back(&at.jump);
  }
  playback_->lines_tried = *line;
  for (const track::Jump* jump : candidates) {
    if (jump->condition && !test_condition(*jump->condition)) continue;
    std::optional<ChosenJump> chosen = choose(*jump);
    if (!chosen) continue;
    HandOverLine hand_over{playback_->song, adopted_.tempo.bpm, adopted_.skip, adopted_.plan, frame, {}};
    for (std::size_t i = 0; i < adopted_.layer_map.size(); ++i)
      hand_over.volumes.push_back(
          adopted_.layer_map[i] ? adopted_.shared->layer_volume(*adopted_.layer_map[i]) : 0.0f);
    start_rendering(std::move(*chosen), std::move(hand_over));
    return;
  }
}

void SongPlayer::choose_at_end(const track::Song& current) {
  // Choosing the next song half a second before the end; it renders in the background.
  if (!playback_->end_time || mixer_position() + kChooseAhead < *playback_->end_time) return;
  ++playback_->plays[playback_->song];
  for (const track::Jump& jump : current.jumps) {
    if (jump.condition && !test_condition(*jump.condition)) continue;
    std::optional<ChosenJump> chosen = choose(jump);
    if (!chosen) continue;
    start_rendering(std::move(*chosen), std::nullopt);
    return;
  }
}

void SongPlayer::start_rendering(ChosenJump jump, std::optional<HandOverLine> line) {
  // The task's handle waits for it when dropped, so a player that is stopped or destroyed mid-render
  // waits for it instead of leaving the render running into process teardown.
  std::optional<std::uint64_t> switch_frame;
  if (line) switch_frame = line->frame;
  PassPlan plan = plan_pass(jump.target);
  Rendering rendering{util::run_in_background([program = playback_->program, jump, params = params_,
                                               honour = honour_mute_solo_, base = base_,
                                               line = std::move(line), plan = std::move(plan)] {
                        return prepare_song(*program, jump.target, jump.skip, jump.bpm, params, honour, base,
                                            line, plan, jump.via);
                      }),
                      std::move(jump), switch_frame, nullptr, std::nullopt};
  next_ = std::move(rendering);
}

util::Result<void, PlayerError> SongPlayer::collect_next() {
  // Collecting the render: polled, or waited for once the mixer nears the frame it is due on.
  auto* rendering = std::get_if<Rendering>(&next_);
  if (!rendering) return {};
  bool ready = rendering->result.ready();
  const std::optional<std::uint64_t> due =
      rendering->line_frame ? rendering->line_frame : adopted_.switch_frame;
  // Wait once the mixer is about to reach the switch frame: the follower must be there before it, or
  // the hand-over comes late. The mixer runs ahead of what is heard, so the heard position would be
  // too late a signal; and an output pulled faster than real time needs the wait just the same.
  const bool must_wait = due && adopted_.shared->position_frames() + kWaitAheadFrames >= *due;
  if (!ready && waits_for_renders_ &&
      (must_wait ||
       (!rendering->line_frame && playback_->end_time && mixer_position() >= *playback_->end_time))) {
    const auto start = std::chrono::steady_clock::now();
    rendering->result.wait();
    render_wait_ += std::chrono::steady_clock::now() - start;
    ready = true;
  }
  if (!ready) return {};
  auto result = rendering->result.get();
  ChosenJump jump = std::move(rendering->jump);
  const std::optional<std::uint64_t> line_frame = rendering->line_frame;
  SharedProgram program = rendering->program ? std::move(rendering->program) : playback_->program;
  std::optional<std::filesystem::path> base = std::move(rendering->base);
  const bool reloading = program != playback_->program;
  next_ = std::monostate{};
  if (!result) {
    if (line_frame) return util::fail(result.error());  // the song plays on; its end chooses again
    // The current song plays out and ends; no next song until the game plays again.
    playback_->end_time.reset();
    adopted_.shared->set_expects_follower(false);
    return util::fail(result.error());
  }
  const std::uint64_t position_now = adopted_.shared->position_frames();
  if (line_frame && position_now + kLineMarginFrames > *line_frame) {
    // Too late for its line: the song plays on, and the next line tries its jumps again.
    ++late_handovers_;
    last_late_ = jump.target;
    if (reloading)
      pending_reload_ = PendingReload{std::move(program), std::move(base)};  // the next bar, then
    return {};
  }
  auto follower = build_song(**result, *program, master_volume_, params_);
  if (line_frame) follower->mixer->take_over_at(*line_frame);
  if (adopted_.followers && adopted_.followers->send(std::move(follower->mixer))) {
    if (!line_frame && (adopted_.shared->held_bars() > 0 ||
                        (adopted_.switch_frame && position_now > *adopted_.switch_frame))) {
      ++late_handovers_;
      last_late_ = jump.target;
    }
    next_ = HandedOver{std::shared_ptr<BuiltSong>(std::move(follower)), std::move(jump),
                       reloading ? std::move(program) : nullptr, std::move(base)};
  } else if (reloading) {
    pending_reload_ = PendingReload{std::move(program), std::move(base)};
  } else {
    next_ = Orphaned{std::move(jump)};
  }
  return {};
}

util::Result<void, PlayerError> SongPlayer::switch_to_next(system::SoundSystem& sound) {
  // Adopt the follower once the mixer has taken it over (on its line or at the end), or enter an orphaned
  // one at the end.
  if (auto* handed = std::get_if<HandedOver>(&next_); handed && adopted_.shared->handed_over()) {
    std::shared_ptr<BuiltSong> next_song = std::move(handed->song);
    ChosenJump jump = std::move(handed->jump);
    if (handed->program) {
      playback_->program = std::move(handed->program);
      base_ = std::move(handed->base);
    }
    next_ = std::monostate{};
    adopt(std::move(*next_song));  // its transition phrase came in with it
    return {};
  }
  const bool at_end =
      playback_->end_time && (mixer_position() >= *playback_->end_time || adopted_.shared->held_bars() > 0);
  if (auto* orphaned = std::get_if<Orphaned>(&next_); orphaned && at_end) {
    ChosenJump jump = std::move(orphaned->jump);
    next_ = std::monostate{};
    auto entered = enter_song(sound, jump.target, jump.skip, jump.bpm);
    if (!entered) return entered;
    fire_transition(jump.via);
  }
  return {};
}

util::Result<void, PlayerError> SongPlayer::play_stinger(const render::SoundBank& bank,
                                                         std::string_view motif, std::string_view sound,
                                                         Quantize quantize,
                                                         const std::optional<std::filesystem::path>& base) {
  return play_stinger_transposed(bank, motif, sound, quantize, base, 0.0f);
}

std::optional<double> SongPlayer::stinger_start_beat(Quantize quantize) const {
  if (!playback_ || !adopted_.shared) return std::nullopt;
  return stinger_beat(adopted_.tempo.curve(), quantize);
}

double SongPlayer::stinger_beat(const track::Tempo& curve, Quantize quantize) const {
  const double b = curve.beat_at(static_cast<double>(adopted_.shared->position_frames()) / kSampleRate);
  if (quantize == Quantize::NextBeat) return std::floor(b) + 1;
  if (quantize == Quantize::NextBar)
    return (std::floor(b / adopted_.tempo.beats_per_bar) + 1) * adopted_.tempo.beats_per_bar;
  return b;
}

util::Result<void, PlayerError> SongPlayer::play_stinger_transposed(
    const render::SoundBank& bank, std::string_view motif, std::string_view sound, Quantize quantize,
    const std::optional<std::filesystem::path>& base, float semitones) try {
  if (!playback_ || !adopted_.stingers || !adopted_.shared) return {};
  track::Layer layer = one_motif_layer(motif, sound, semitones);
  const track::Tempo curve = adopted_.tempo.curve();
  auto buffer = render::render_layer(layer, curve, bank, base);
  if (!buffer) return util::fail(buffer.error());
  if (buffer->empty()) return {};
  const std::uint64_t frame = stinger_frame(curve, quantize);
  const track::Sound* defined = bank.sound(sound);
  // A sung stinger (a boss taunt) ducks the song while it sounds.
  const std::uint64_t duck_frames = render::is_sung(defined) ? mixer::sounding_frames(*buffer) : 0;
  adopted_.stingers->send({std::make_unique<std::vector<float>>(std::move(*buffer)), frame, duck_frames});
  return {};
} catch (const std::bad_alloc&) {
  // Memory ran out on the game thread: the music says so and stops; the game goes on.
  return util::fail(PlayerError::out_of_memory("a stinger"));
} catch (const std::length_error&) {
  return util::fail(PlayerError::out_of_memory("a stinger"));
}

std::uint64_t SongPlayer::stinger_frame(const track::Tempo& curve, Quantize quantize) const {
  // Now is the mixer's frame itself, not a round trip through beats.
  if (quantize == Quantize::Now) return adopted_.shared->position_frames();
  return frames_at(curve, stinger_beat(curve, quantize));
}

util::Result<void, PlayerError> SongPlayer::sing_stinger(
    std::shared_ptr<const render::SoundBank> bank, std::string_view motif, std::string_view sound,
    Quantize quantize, const std::optional<std::filesystem::path>& base) try {
  if (!bank) return {};
  if (!render::is_sung(bank->sound(sound)) || !bank->motif(motif))
    return play_stinger(*bank, motif, sound, quantize, base);
  if (!playback_ || !adopted_.stingers || !adopted_.shared) return {};
  const track::Tempo curve = adopted_.tempo.curve();
  SungStinger sung;
  sung.frame = stinger_frame(curve, quantize);
  sung.quantize = quantize;
  sung.render =
      util::run_in_background([bank = std::move(bank), layer = one_motif_layer(motif, sound, 0.0f), curve,
                               base] { return render::render_layer(layer, curve, *bank, base); });
  sung_stingers_.push_back(std::move(sung));
  return {};
} catch (const std::bad_alloc&) {
  return util::fail(PlayerError::out_of_memory("a stinger"));
}

util::Result<void, PlayerError> SongPlayer::send_sung_stingers() {
  util::Result<void, PlayerError> outcome;
  for (auto it = sung_stingers_.begin(); it != sung_stingers_.end();) {
    bool ready = it->render.ready();
    if (!ready && waits_for_renders_) {
      const auto start = std::chrono::steady_clock::now();
      it->render.wait();
      render_wait_ += std::chrono::steady_clock::now() - start;
      ready = true;
    }
    if (!ready) {
      ++it;
      continue;
    }
    auto buffer = it->render.get();
    if (!buffer) {
      outcome = util::fail(buffer.error());
    } else if (!buffer->empty() && adopted_.stingers && adopted_.shared) {
      // A render that missed its beat comes in on the next one the player would choose now.
      std::uint64_t frame = it->frame;
      if (frame < adopted_.shared->position_frames())
        frame = stinger_frame(adopted_.tempo.curve(), it->quantize);
      // A sung stinger (a boss taunt) ducks the song while it sounds.
      const std::uint64_t duck_frames = mixer::sounding_frames(*buffer);
      adopted_.stingers->send({std::make_unique<std::vector<float>>(std::move(*buffer)), frame, duck_frames});
    }
    it = sung_stingers_.erase(it);
  }
  return outcome;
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

std::size_t SongPlayer::next_song_bytes() const {
  if (const auto* handed = std::get_if<HandedOver>(&next_)) return handed->song->adopted.buffer_bytes;
  return 0;
}

std::size_t SongPlayer::prepared_bytes(const PreparedEntry& prepared) {
  std::size_t bytes = 0;
  if (prepared)
    for (const auto& buffer : prepared->buffers)
      if (buffer) bytes += buffer->capacity() * sizeof(float);
  return bytes;
}

void SongPlayer::stop() {
  pending_reload_.reset();
  sink_.reset();
  adopted_ = {};
  playback_.reset();
  if (auto* rendering = std::get_if<Rendering>(&next_)) abandoned_.push_back(std::move(rendering->result));
  next_ = std::monostate{};
  for (SungStinger& sung : sung_stingers_) abandoned_stingers_.push_back(std::move(sung.render));
  sung_stingers_.clear();
  system::collect_retired_in_background();
}

}  // namespace music::player
