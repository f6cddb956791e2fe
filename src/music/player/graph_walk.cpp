// Walking the song graph: which jump the current song takes, on which line or at its end, which pass
// of the next song plays, rendering it on a song-preparation thread and handing it over to the mixer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "music/player/song_player.h"
#include "music/system/retire.h"
#include "util/random.h"
#include "util/sample_rate.h"

namespace music::player {

using render::DocumentBank;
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
    start_rendering(std::move(*chosen), outgoing_line(frame));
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
    std::optional<HandOverLine> seam;
    if (chosen->target == playback_->song && chosen->skip == 0.0f && !chosen->bpm && adopted_.switch_frame &&
        passes_differ(*playback_->program, current)) {
      // The song's next pass, which may differ from this one: it takes this pass's tails over.
      seam = outgoing_line(*adopted_.switch_frame);
      seam->replaces_fold = true;
    }
    start_rendering(std::move(*chosen), std::move(seam));
    return;
  }
}

HandOverLine SongPlayer::outgoing_line(std::uint64_t frame) const {
  HandOverLine line{playback_->song, adopted_.tempo.bpm, adopted_.skip, adopted_.plan, frame, {}, false};
  for (const auto& mapped : adopted_.layer_map)
    line.volumes.push_back(mapped ? adopted_.shared->layer_volume(*mapped) : 0.0f);
  return line;
}

void SongPlayer::start_rendering(ChosenJump jump, std::optional<HandOverLine> line) {
  // The task's handle waits for it when dropped, so a player that is stopped or destroyed mid-render
  // waits for it instead of leaving the render running into process teardown.
  std::optional<std::uint64_t> switch_frame;
  if (line && !line->replaces_fold) switch_frame = line->frame;  // a seam comes in at the end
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
                       reloading ? std::move(program) : nullptr, std::move(base), line_frame};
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

}  // namespace music::player
