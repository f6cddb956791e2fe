#include "music/system/source_mixer.h"

#include <algorithm>
#include <cmath>

#include "music/system/retire.h"

namespace music::system {

// One playing source and its converter to stereo 44,100 Hz. Built on the game side with a scratch block
// sized for the source, so the audio side never allocates.
struct SourceMixer::Entry : detail::QueueNode {
  static constexpr std::size_t kBlockFrames = 256;

  Entry(std::unique_ptr<Source> s, float amp, std::shared_ptr<SinkControl> c)
      : source(std::move(s)),
        control(std::move(c)),
        amplitude(amp),
        channels(static_cast<std::size_t>(std::max(source->channels(), 1))),
        rate_step(static_cast<double>(std::max(source->sample_rate(), 1)) / kSampleRate),
        block(kBlockFrames * channels) {}

  std::unique_ptr<Source> source;
  std::shared_ptr<SinkControl> control;  // null for one-shots
  float amplitude;
  std::size_t channels;
  double rate_step;  // source frames per output frame at speed 1
  std::vector<float> block;
  std::size_t block_frames = 0;
  std::size_t block_pos = 0;
  bool source_ended = false;
  std::uint32_t seen_seek = 0;

  // Linear interpolation between two stereo frames; `primed` once prev/cur hold input.
  bool primed = false;
  bool prev_real = false;
  bool cur_real = false;
  float prev[2] = {0, 0};
  float cur[2] = {0, 0};
  double frac = 0;

  Entry* active_next = nullptr;

  // Source frames still wanted for the output block being rendered. The source is read no further ahead
  // than that, so that a mixer's published position stays within a frame of what has been heard.
  std::size_t wanted = 0;

  // Next input frame as stereo; false when the source is exhausted.
  bool next_frame(float* lr) noexcept {
    if (block_pos == block_frames) {
      if (source_ended) return false;
      const std::size_t ask = std::clamp<std::size_t>(wanted, 1, kBlockFrames);
      block_frames = source->read(std::span<float>(block.data(), ask * channels));
      block_pos = 0;
      wanted -= std::min(wanted, block_frames);
      if (block_frames < ask) source_ended = true;
      if (block_frames == 0) return false;
    }
    const float* f = block.data() + block_pos * channels;
    ++block_pos;
    if (channels == 1) {
      lr[0] = lr[1] = f[0];
    } else if (channels == 2) {
      lr[0] = f[0];
      lr[1] = f[1];
    } else {
      // Even channels to the left, odd to the right, each side averaged.
      float l = 0, r = 0;
      std::size_t nl = 0, nr = 0;
      for (std::size_t c = 0; c < channels; ++c) (c % 2 == 0 ? (l += f[c], ++nl) : (r += f[c], ++nr));
      lr[0] = l / static_cast<float>(nl);
      lr[1] = r / static_cast<float>(nr);
    }
    return true;
  }

  void prime() noexcept {
    primed = true;
    frac = 0;
    prev_real = next_frame(prev);
    if (!prev_real) prev[0] = prev[1] = 0;
    cur_real = prev_real && next_frame(cur);
    if (!cur_real) {
      cur[0] = prev[0];
      cur[1] = prev[1];
    }
  }

  void reset_after_seek() noexcept {
    block_frames = block_pos = 0;
    source_ended = false;
    primed = false;
  }

  // Adds up to out.size()/2 frames to `out`; returns false once the source is exhausted.
  bool render(std::span<float> out, double step) noexcept {
    const std::size_t frames = out.size() / 2;
    // Frames consumed by this block: one per whole step crossed before the last output frame, plus the two
    // that prime the interpolation.
    const double crossed = frames == 0 ? 0.0 : std::floor(frac + static_cast<double>(frames - 1) * step);
    wanted = static_cast<std::size_t>(std::max(crossed, 0.0)) + (primed ? 0 : 2);
    if (!primed) prime();
    for (std::size_t i = 0; i < frames; ++i) {
      while (frac >= 1.0) {
        prev[0] = cur[0];
        prev[1] = cur[1];
        prev_real = cur_real;
        if (cur_real) cur_real = next_frame(cur);
        frac -= 1.0;
      }
      if (!prev_real) return false;
      float t = static_cast<float>(frac);
      out[2 * i] += (prev[0] + (cur[0] - prev[0]) * t) * amplitude;
      out[2 * i + 1] += (prev[1] + (cur[1] - prev[1]) * t) * amplitude;
      frac += step;
    }
    return true;
  }
};

void Sink::pause() {
  if (control_) control_->paused.store(true, std::memory_order_relaxed);
}
void Sink::resume() {
  if (control_) control_->paused.store(false, std::memory_order_relaxed);
}
bool Sink::is_paused() const {
  return control_ && control_->paused.load(std::memory_order_relaxed);
}
void Sink::stop() {
  if (control_) control_->stop.store(true, std::memory_order_release);
}
void Sink::set_speed(float factor) {
  if (control_) control_->speed.store(std::isfinite(factor) ? std::max(factor, 0.0f) : 1.0f);
}
float Sink::speed() const {
  return control_ ? control_->speed.load(std::memory_order_relaxed) : 0.0f;
}
bool Sink::try_seek(double seconds) {
  if (!control_ || empty()) return false;
  control_->seek_seconds.store(std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0,
                               std::memory_order_relaxed);
  control_->seek_generation.fetch_add(1, std::memory_order_release);
  return true;
}
bool Sink::empty() const {
  return !control_ || control_->finished.load(std::memory_order_acquire);
}

SourceMixer::~SourceMixer() {
  while (Entry* e = active_) {
    active_ = e->active_next;
    if (e->control) e->control->finished.store(true, std::memory_order_release);
    delete e;
  }
  while (detail::QueueNode* n = incoming_.pop()) {
    auto* e = static_cast<Entry*>(n);
    if (e->control) e->control->finished.store(true, std::memory_order_release);
    delete e;
  }
}

void SourceMixer::post(std::unique_ptr<Entry> entry) {
  incoming_.push(entry.release());
}

void SourceMixer::play(std::unique_ptr<Source> source, float amplitude) {
  if (!source) return;
  post(std::make_unique<Entry>(std::move(source), amplitude, nullptr));
}

Sink SourceMixer::add_sink(std::unique_ptr<Source> source) {
  auto control = std::make_shared<SinkControl>();
  if (!source) {
    control->finished.store(true);
    return Sink(control);
  }
  post(std::make_unique<Entry>(std::move(source), 1.0f, control));
  return Sink(control);
}

void SourceMixer::mix(std::span<float> stereo) noexcept {
  std::fill(stereo.begin(), stereo.end(), 0.0f);
  while (detail::QueueNode* n = incoming_.pop()) {
    auto* e = static_cast<Entry*>(n);
    e->active_next = active_;
    active_ = e;
  }
  Entry** link = &active_;
  while (Entry* e = *link) {
    bool keep = true;
    double step = e->rate_step;
    if (e->control) {
      SinkControl& c = *e->control;
      if (c.stop.load(std::memory_order_acquire)) {
        keep = false;
      } else {
        std::uint32_t gen = c.seek_generation.load(std::memory_order_acquire);
        if (gen != e->seen_seek) {
          e->seen_seek = gen;
          e->source->try_seek(c.seek_seconds.load(std::memory_order_relaxed));
          e->reset_after_seek();
        }
        if (c.paused.load(std::memory_order_relaxed)) {
          link = &e->active_next;
          continue;
        }
        step *= static_cast<double>(c.speed.load(std::memory_order_relaxed));
        if (!(step > 0.0)) {  // speed 0 holds the source still, silently
          link = &e->active_next;
          continue;
        }
      }
    }
    if (keep) keep = e->render(stereo, step);
    if (keep) {
      link = &e->active_next;
    } else {
      *link = e->active_next;
      if (e->control) e->control->finished.store(true, std::memory_order_release);
      retire(std::unique_ptr<Entry>(e));
    }
  }
}

}  // namespace music::system
