/*
 * Renders the music output one stereo frame at a time and replaces itself with the next song's
 * mixer without missing a frame. Both pull paths, block reads and single samples, go through one
 * per-frame routine that works on a single state object. For each frame it settles handover,
 * looping and ending first, then sums the layers, ducks them, adds stingers, applies master volume
 * and clipping, and finally publishes position and levels. The constructor, the take-over frame
 * and the carried tail must be set up before the mixer is sent, because afterwards the state is
 * used without locks.
 */
#include "music/mixer/master_mix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "music/mixer/duck.h"
#include "music/system/retire.h"
#include "util/frames.h"

namespace music::mixer {

namespace {

// 2 * frame as a sample index, saturating.
std::size_t sample_index(std::uint64_t frame) {
  // The cap is max - 1 because max is odd: a sample index must stay even to point at a left
  // sample.
  if (frame > std::numeric_limits<std::size_t>::max() / 2) return std::numeric_limits<std::size_t>::max() - 1;
  return static_cast<std::size_t>(frame) * 2;
}

// Peak and sum of squares over both channels, gathered since the last published metering window.
struct Accumulator {
  float peak = 0;
  float sum = 0;
};

// The delay counts frames from now rather than holding an absolute frame, so song loops, seeks and
// handovers need no conversion.
struct ActiveStinger {
  std::unique_ptr<std::vector<float>> buffer;
  std::uint64_t delay = 0;
  std::size_t position = 0;
};

}  // namespace

MixerLayer::MixerLayer(std::vector<float> buf, bool loop, std::uint64_t loop_start_frame,
                       std::uint64_t start_frame)
    : looping(loop), buffer(std::move(buf)) {
  loop_start = std::min(buffer.size(), sample_index(loop_start_frame));
  place(start_frame);
}

void MixerLayer::place(std::uint64_t frame) {
  std::size_t pos = sample_index(frame);
  const std::size_t len = buffer.size();
  // Example with 20 samples, loop start at sample 4 and frame 13: pos is 26, so it becomes 4 + (26
  // - 20) % 16 = 10, which is frame 5. The check on loop_start also keeps the modulus from being
  // zero.
  if (looping && loop_start < len && pos >= len) pos = loop_start + (pos - len) % (len - loop_start);
  position = std::min(pos, len);
}

float soft_clip(float x) noexcept {
  constexpr float kThreshold = 0.8f;
  constexpr float kKnee = 1.0f - kThreshold;
  float m = std::fabs(x);
  if (m <= kThreshold) return x;
  // Value and slope both match the straight part at the threshold, so there is no audible corner.
  // An input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
  float y = kThreshold + kKnee * std::tanh((m - kThreshold) / kKnee);
  return std::copysign(y, x);
}

// Everything that changes during playback sits behind one pointer, so a handover is a pointer move
// and the sink keeps the same MasterMix object.
struct MasterMix::State {
  std::optional<SongLoop> song_loop;
  std::optional<std::uint64_t> follower_switch;
  std::uint64_t hold_frames = 0;
  StingerReceiver stingers;
  FollowerReceiver followers;
  // A follower that has arrived and waits for its frame; its own frame, when it names one.
  std::unique_ptr<MasterMix> follower;
  std::optional<std::uint64_t> take_over_frame;
  std::vector<MixerLayer> layers;
  std::vector<float> volumes;  // smoothed, per layer
  std::vector<Accumulator> accumulators;
  std::vector<ActiveStinger> active;  // capacity reserved up front
  Duck duck;                          // the song's layers under a sung stinger
  float held_right = 0;
  bool holding = false;
  std::shared_ptr<SharedMix> shared;
  std::uint64_t position = 0;
  std::uint64_t elapsed = 0;  // like position, but not reset by the song loop
  std::size_t window = 0;
  float master_peak = 0;
  float master_sum = 0;
  bool ended = false;
};

MasterMix::MasterMix(std::vector<MixerLayer> layers, std::shared_ptr<SharedMix> shared,
                     std::uint64_t start_frame, std::optional<SongLoop> song_loop,
                     std::optional<std::uint64_t> follower_switch, StingerReceiver stingers,
                     FollowerReceiver followers, std::uint64_t hold_frames)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.song_loop = song_loop;
  s.follower_switch = follower_switch;
  // The hold is limited to the distance from the start to the switch, so going back cannot land
  // before the start frame. With start 1000, switch 1500 and a hold of 800, it becomes 500; a
  // start at or past the switch gives 0, which disables holding.
  if (follower_switch)
    s.hold_frames = std::min(hold_frames, *follower_switch - std::min(start_frame, *follower_switch));
  s.stingers = std::move(stingers);
  s.followers = std::move(followers);
  s.layers = std::move(layers);
  s.shared = std::move(shared);
  s.volumes.resize(s.layers.size());
  for (std::size_t i = 0; i < s.layers.size(); ++i) s.volumes[i] = s.shared->layer_volume(i);
  s.accumulators.resize(s.layers.size());
  // Additions check the count against this same limit, so push_back never reallocates on the audio
  // thread.
  s.active.reserve(kMaxActiveStingers);
  s.position = start_frame;
  s.elapsed = start_frame;
  s.shared->publish_position(start_frame, start_frame);
}

MasterMix::~MasterMix() = default;

// The frame is counted on the outgoing mixer's position, since that mixer is the one that reads
// it.
void MasterMix::take_over_at(std::uint64_t frame) {
  state_->take_over_frame = frame;
}

void MasterMix::carry_tail(std::unique_ptr<std::vector<float>> tail) {
  if (!tail || tail->empty() || state_->active.size() == kMaxActiveStingers) return;
  state_->active.push_back(ActiveStinger{std::move(tail), 0, 0});
}

bool MasterMix::ended() const {
  return state_->ended;
}
std::uint64_t MasterMix::position_frames() const {
  return state_->position;
}
const SharedMix& MasterMix::shared() const {
  return *state_->shared;
}

bool MasterMix::compute_frame(float& left, float& right) noexcept {
  State* s = state_.get();
  if (s->ended) return false;

  // A follower is taken from the channel as soon as it arrives; it comes in on its own frame (a bar line
  // it was rendered for) or at the end switch. That is checked before the song loop: a bar line of a
  // looping song may be its loop end.
  if (!s->follower) {
    // Polled only while no follower is waiting, so a later one stays in the channel instead of
    // replacing the first.
    if (auto arrived = s->followers.try_recv()) s->follower = std::move(*arrived);
  }
  if (s->follower) {
    const std::optional<std::uint64_t> at =
        s->follower->state_->take_over_frame ? s->follower->state_->take_over_frame : s->follower_switch;
    // Using >= lets a follower that arrives after its frame come in at once.
    if (at && s->position >= *at) {
      // The next song takes over from this very frame; this mixer's state goes back to be freed.
      // Stingers still sounding or waiting, and the duck under a sung one, carry on over the switch.
      std::unique_ptr<MasterMix> follower = std::move(s->follower);
      std::unique_ptr<State> old = std::move(state_);
      state_ = std::move(follower->state_);
      for (ActiveStinger& st : old->active) {
        if (state_->active.size() == kMaxActiveStingers) break;  // capacity reserved: no allocation
        state_->active.push_back(std::move(st));
      }
      old->active.clear();
      state_->duck = old->duck;
      old->stingers.close();
      old->followers.close();
      old->shared->publish_handed_over();
      system::retire(std::move(old));
      system::retire(std::move(follower));
      // The frame due now has not been rendered yet, so the new state renders it and the switch
      // leaves no gap.
      return compute_frame(left, right);
    }
  }
  // The end frame is exclusive: with a loop from 200 to 1000, frame 999 is followed by 200. Doing
  // this before the end test keeps layers that run out exactly at the loop end from counting as
  // finished.
  if (s->song_loop && s->position >= s->song_loop->end_frame) {
    for (auto& layer : s->layers) layer.place(s->song_loop->start_frame);
    s->position = s->song_loop->start_frame;
  } else if (s->follower_switch && s->position >= *s->follower_switch && !s->follower && s->hold_frames > 0 &&
             s->shared->expects_follower()) {
    // Late follower: the last bar again, so that it can still come in on a bar line.
    const std::uint64_t back = *s->follower_switch - s->hold_frames;
    for (auto& layer : s->layers) layer.place(back);
    s->position = back;
    s->shared->publish_held_bar();
  }

  if (!s->shared->expects_follower()) {
    // Layers that run out before the switch leave silence, not an end, until the switch frame is
    // reached.
    bool switch_ahead = s->follower_switch && s->position < *s->follower_switch;
    if (!switch_ahead &&
        std::all_of(s->layers.begin(), s->layers.end(), [](auto& l) { return l.finished(); })) {
      s->ended = true;
      s->stingers.close();
      s->followers.close();
      return false;
    }
  }

  float l = 0, r = 0;
  for (std::size_t i = 0; i < s->layers.size(); ++i) {
    MixerLayer& layer = s->layers[i];
    float& v = s->volumes[i];
    // Each frame closes 0.5% of the remaining gap, which avoids clicks on volume changes: about
    // 63% is covered after 200 frames and 99% after 1,024.
    v += (s->shared->layer_volume(i) - v) * kSmoothing;
    float fl = 0, fr = 0;
    if (layer.buffer.size() < layer.position + 2 && layer.loop_usable()) layer.position = layer.loop_start;
    if (layer.buffer.size() >= layer.position + 2) {
      fl = layer.buffer[layer.position] * v;
      fr = layer.buffer[layer.position + 1] * v;
      layer.position += 2;
    }
    l += fl;
    r += fr;
    // Layer levels are taken after the layer volume but before ducking, master volume and
    // clipping.
    Accumulator& a = s->accumulators[i];
    a.peak = std::max({a.peak, std::fabs(fl), std::fabs(fr)});
    a.sum += fl * fl + fr * fr;
  }

  while (auto pending = s->stingers.try_recv()) {
    if (!pending->buffer) continue;
    if (s->active.size() == kMaxActiveStingers) {
      system::retire(std::move(pending->buffer));
      continue;
    }
    // Measured from the position settled above for this frame. At position 1000 a start of 1500
    // waits 500 frames, while a start of 900 sounds immediately.
    std::uint64_t delay = pending->start_frame > s->position ? pending->start_frame - s->position : 0;
    s->duck.add_voice(delay, pending->duck_frames);
    s->active.push_back(ActiveStinger{std::move(pending->buffer), delay, 0});
  }
  // The song's layers duck under a sung stinger; the stingers themselves are added after.
  const float duck = s->duck.step();
  l *= duck;
  r *= duck;
  for (std::size_t i = 0; i < s->active.size();) {
    ActiveStinger& st = s->active[i];
    if (st.delay > 0) {
      --st.delay;
    } else if (st.buffer->size() >= st.position + 2) {
      l += (*st.buffer)[st.position];
      r += (*st.buffer)[st.position + 1];
      st.position += 2;
    } else {
      // The buffer is moved out before the erase, which would otherwise free it on the audio
      // thread. The index stays put because the next stinger slides into this slot.
      system::retire(std::move(st.buffer));
      s->active.erase(s->active.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }

  float master = s->shared->master_volume();
  l = soft_clip(l * master);
  r = soft_clip(r * master);
  s->master_peak = std::max({s->master_peak, std::fabs(l), std::fabs(r)});
  s->master_sum += l * l + r * r;

  ++s->position;
  ++s->elapsed;
  s->shared->publish_position(s->position, s->elapsed);

  if (++s->window == kMeterWindow) {
    // Two samples per frame go into each sum, hence 2,048. A constant 0.5 sums to 512, and
    // sqrt(512 / 2048) gives 0.5 again.
    constexpr float kSamples = 2.0f * kMeterWindow;
    std::size_t n = std::min(s->layers.size(), s->shared->layer_count());
    for (std::size_t i = 0; i < n; ++i) {
      Accumulator& a = s->accumulators[i];
      s->shared->publish_layer(i, {a.peak, std::sqrt(a.sum / kSamples)});
    }
    for (auto& a : s->accumulators) a = {};
    s->shared->publish_master({s->master_peak, std::sqrt(s->master_sum / kSamples)});
    s->master_peak = 0;
    s->master_sum = 0;
    s->window = 0;
  }

  left = l;
  right = r;
  return true;
}

std::size_t MasterMix::read(std::span<float> out) noexcept {
  state_->holding = false;  // a block read is frame-aligned; a half-pulled frame is dropped
  const std::size_t frames = out.size() / 2;
  for (std::size_t i = 0; i < frames; ++i)
    if (!compute_frame(out[2 * i], out[2 * i + 1])) return i;
  return frames;
}

// Two calls consume one frame: the first computes it and keeps the right sample, the second only
// returns that.
std::optional<float> MasterMix::next_sample() noexcept {
  if (state_->holding) {
    state_->holding = false;
    return state_->held_right;
  }
  float l = 0, r = 0;
  if (!compute_frame(l, r)) return std::nullopt;
  state_->held_right = r;
  state_->holding = true;
  return l;
}

// Active stingers, the duck and the smoothed volumes carry on unchanged. Layers clamp the frame to
// their buffers, but the position takes it as is; if it lies past the song loop's end, the next
// frame goes to the loop start.
bool MasterMix::try_seek(double seconds) noexcept {
  State& s = *state_;
  std::uint64_t frame = util::frames_from_seconds(seconds);
  for (auto& layer : s.layers) layer.place(frame);
  s.position = frame;
  s.elapsed = frame;
  s.shared->publish_position(frame, frame);
  // Dropping the kept right sample makes the next single-sample pull start with a left one from
  // the new place.
  s.holding = false;
  return true;
}

}  // namespace music::mixer
