// Live reload (SongPlayer::reload): the documents read again hand over from the next bar line, the way a
// jump taken on a bar line does: the new program's song renders on the preparation thread with the tail of
// the one that plays (rendered from the program it was rendered from), and its mixer takes over on the
// line's exact frame.
#include <cmath>

#include "music/player/song_player.h"
#include "util/sample_rate.h"

namespace music::player {
namespace {

using util::kSampleRate;

// The bar line must be this far ahead of the mixer when the render starts, so that a short song renders
// in time; a render that comes too late hands over on the bar line after.
constexpr double kReloadMarginSeconds = 0.1;

}  // namespace

void SongPlayer::reload(SharedProgram program, std::optional<std::filesystem::path> base) {
  if (!playback_ || !adopted_.shared || !program) return;
  pending_reload_ = PendingReload{std::move(program), std::move(base)};
}

void SongPlayer::try_reload(const track::Song& current) {
  // A follower already in the mixer's hands plays first; a render of the old program is dropped.
  if (std::holds_alternative<HandedOver>(next_) || std::holds_alternative<Orphaned>(next_)) return;
  if (auto* rendering = std::get_if<Rendering>(&next_)) {
    abandoned_.push_back(std::move(rendering->result));
    next_ = std::monostate{};
  }
  PendingReload reload = std::move(*pending_reload_);
  pending_reload_.reset();

  const track::Tempo curve = adopted_.tempo.curve();
  const double bar = adopted_.tempo.beats_per_bar;
  const double length = adopted_.tempo.length;
  const std::uint64_t now = adopted_.shared->position_frames();
  const double soonest = curve.beat_at(static_cast<double>(now) / kSampleRate + kReloadMarginSeconds);
  double line = (std::floor(soonest / bar) + 1) * bar;
  const bool loops = !playback_->end_time;
  const bool kept = reload.program->resolve_song(playback_->song) != nullptr;

  if (line >= length && !loops && kept) {
    // The song ends before another bar line: it plays out, and its end goes where the new program's jumps
    // lead (chosen half a second before, as always).
    playback_->program = std::move(reload.program);
    base_ = std::move(reload.base);
    return;
  }
  line = std::min(line, length);
  // A looping song's loop end comes back to its loop's start.
  float skip = static_cast<float>(line);
  if (line >= length) skip = loops && !current.jumps.empty() ? current.jumps.front().skip : 0.0f;
  ChosenJump jump{kept ? playback_->song : reload.program->entry, kept ? skip : 0.0f, std::nullopt,
                  std::nullopt};
  if (!kept && !reload.program->resolve_song(jump.target)) return;

  // The outgoing tail is the pass that plays; the song read again starts from its first pass.
  HandOverLine hand_over = outgoing_line(frames_at(curve, line));
  const std::uint64_t frame = hand_over.frame;
  playback_->lines_tried = line;
  Rendering rendering{
      util::run_in_background([old = playback_->program, program = reload.program, jump, params = params_,
                               honour = honour_mute_solo_, old_base = base_, base = reload.base,
                               line = std::move(hand_over)]()
                                  -> util::Result<std::shared_ptr<PreparedSong>, render::PlayerError> {
        auto prepared = prepare_song(*program, jump.target, jump.skip, jump.bpm, params, honour, base);
        if (!prepared) return prepared;
        // The outgoing song's tail comes from the program it was rendered from.
        auto tail = render_outgoing_tail(*old, line, params, old_base);
        if (!tail) return util::fail(tail.error());
        (*prepared)->tail = std::move(*tail);
        return prepared;
      }),
      std::move(jump), frame, std::move(reload.program), std::move(reload.base)};
  next_ = std::move(rendering);
}

}  // namespace music::player
