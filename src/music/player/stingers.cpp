// Stingers of the song player: rendered and sent to the current mixer on the beat they are asked for.
#include "music/player/stingers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "music/mixer/duck.h"
#include "music/player/out_of_memory.h"
#include "music/player/song_build.h"
#include "music/player/song_player.h"
#include "music/player/song_setup.h"
#include "music/render/sounds.h"
#include "music/render/sung_phrase.h"
#include "util/sample_rate.h"

namespace music::player {

using render::PlayerError;
using util::kSampleRate;

util::Result<void, PlayerError> SongPlayer::play_stinger(const render::SoundBank& bank,
                                                         std::string_view motif, std::string_view sound,
                                                         Quantize quantize,
                                                         const std::optional<std::filesystem::path>& base) {
  return play_stinger_transposed(bank, motif, sound, quantize, base, 0.0f);
}

// Both quantized cases land strictly later than the current beat, even when it sits exactly on a
// line: beat 8.0 gives 9. With 4 beats per bar, beat 9.5 is floor(2.375) + 1 = 3 bars in, so beat
// 12. Needs adopted_.shared, which callers check first.
double SongPlayer::stinger_beat(const track::Tempo& curve, Quantize quantize) const {
  const double b = curve.beat_at(static_cast<double>(adopted_.shared->position_frames()) / kSampleRate);
  if (quantize == Quantize::NextBeat) return std::floor(b) + 1;
  if (quantize == Quantize::NextBar)
    return (std::floor(b / adopted_.tempo.beats_per_bar) + 1) * adopted_.tempo.beats_per_bar;
  return b;
}

// Renders on the calling thread and sends straight to the mixer, without the schedule's cache or
// its merging of equal asks. With no song playing, or an empty render, it succeeds and sends
// nothing.
util::Result<void, PlayerError> SongPlayer::play_stinger_transposed(
    const render::SoundBank& bank, std::string_view motif, std::string_view sound, Quantize quantize,
    const std::optional<std::filesystem::path>& base, float semitones) {
  return unless_out_of_memory("a stinger", [&]() -> util::Result<void, PlayerError> {
    if (!playback_ || !adopted_.stingers || !adopted_.shared) return {};
    track::Layer layer = one_motif_layer(motif, sound, semitones);
    const track::Tempo curve = adopted_.tempo.curve();
    auto buffer = render::render_layer(layer, curve, bank, base);
    if (!buffer) return util::fail(buffer.error());
    if (buffer->empty()) return {};
    // Picked after the render, so that the time spent rendering does not put the chosen line in
    // the past.
    const std::uint64_t frame = stinger_frame(curve, quantize);
    // A sung stinger (a boss taunt) ducks the song while it sounds.
    const std::uint64_t duck_frames =
        render::is_sung(bank.sound(sound)) ? mixer::sounding_frames(*buffer) : 0;
    adopted_.stingers->send({std::make_unique<std::vector<float>>(std::move(*buffer)), frame, duck_frames});
    return {};
  });
}

std::uint64_t SongPlayer::stinger_frame(const track::Tempo& curve, Quantize quantize) const {
  // Now is the mixer's frame itself, not a round trip through beats.
  if (quantize == Quantize::Now) return adopted_.shared->position_frames();
  return frames_at(curve, stinger_beat(curve, quantize));
}

// Only a sung sound with a motif the bank knows goes through the schedule; anything else is
// rendered at once by play_stinger. With no bank or no song playing, nothing happens and no error
// is returned.
util::Result<void, PlayerError> SongPlayer::sing_stinger(std::shared_ptr<const render::SoundBank> bank,
                                                         std::string_view motif, std::string_view sound,
                                                         Quantize quantize,
                                                         const std::optional<std::filesystem::path>& base) {
  if (!bank) return {};
  if (!render::is_sung(bank->sound(sound)) || !bank->motif(motif))
    return play_stinger(*bank, motif, sound, quantize, base);
  // The slot is fixed before the render starts, so the stinger aims at the line that was next when
  // it was asked for.
  auto slot = stinger_slot(quantize);
  if (!slot) return {};
  auto scheduled =
      schedule_stinger(std::move(bank), StingerAsk{std::string(motif), std::string(sound), 0}, *slot, base);
  if (!scheduled) return util::fail(scheduled.error());
  return {};
}

// The guard here is what lets stinger_beat and stinger_frame read the mixer's position without
// checking for it.
std::optional<StingerSlot> SongPlayer::stinger_slot(Quantize quantize) const {
  if (!playback_ || !adopted_.shared) return std::nullopt;
  const track::Tempo curve = adopted_.tempo.curve();
  return StingerSlot{stinger_beat(curve, quantize), stinger_frame(curve, quantize)};
}

// Validates the ask, then hands it to the schedule with the slot's frame. Merged is also the
// answer when there is no bank, song or mixer to send to, so it does not prove that an equal
// stinger is on its way.
util::Result<StingerOutcome, PlayerError> SongPlayer::schedule_stinger(
    std::shared_ptr<const render::SoundBank> bank, const StingerAsk& ask, const StingerSlot& slot,
    const std::optional<std::filesystem::path>& base, StingerSend how) {
  return unless_out_of_memory("a stinger", [&]() -> util::Result<StingerOutcome, PlayerError> {
    if (!bank || !playback_ || !adopted_.stingers || !adopted_.shared) return StingerOutcome::Merged;
    // Said now, not by a render in the background that the caller no longer waits for.
    if (!bank->motif(ask.motif)) return util::fail(PlayerError::unknown_motif(ask.motif));
    if (!bank->sound(ask.sound) && !render::default_instrument(ask.sound))
      return util::fail(PlayerError::unknown_sound(ask.sound));
    // Read before and after, so that only the time this call spent blocked on renders is added to
    // render_wait_.
    const auto waited = stingers_.waited();
    auto outcome = stingers_.schedule(std::move(bank), ask, adopted_.tempo.curve(), slot.frame,
                                      stinger_target(), waits_for_renders_, base, how);
    render_wait_ += stingers_.waited() - waited;
    return outcome;
  });
}

// Renders asks ahead of time for a given tempo, which may be that of a song not yet playing. The
// tempo is part of the cache key, so the warmed buffer is found only when the stinger is later
// asked for at exactly the same bpm, ratio and length.
void SongPlayer::warm_stingers(std::shared_ptr<const render::SoundBank> bank,
                               const std::vector<StingerAsk>& asks, const track::Tempo& tempo) {
  if (!bank) return;
  try {
    stingers_.warm(std::move(bank), asks, tempo, base_);
  } catch (const std::bad_alloc&) {
    // Not warmed: the stinger renders when it is asked for.
  }
}

// Holds raw pointers into adopted_ and a callback on this player, so it is built anew for each
// call and must not be kept after another song is adopted.
StingerTarget SongPlayer::stinger_target() const {
  StingerTarget target;
  target.sender = adopted_.stingers ? &*adopted_.stingers : nullptr;
  target.shared = adopted_.shared.get();
  target.next_beat_frame = [this] { return stinger_frame(adopted_.tempo.curve(), Quantize::NextBeat); };
  return target;
}

// Sends the stingers whose background renders have finished, and blocks for the unfinished ones
// only when waits_for_renders_ is set. It has to be called again for later renders to reach the
// mixer, unless another schedule call collects them.
util::Result<void, PlayerError> SongPlayer::send_sung_stingers() {
  const auto waited = stingers_.waited();
  auto collected = stingers_.collect(stinger_target(), waits_for_renders_);
  render_wait_ += stingers_.waited() - waited;
  return collected;
}

double SongPlayer::seconds_until_heard(std::uint64_t frame) const {
  if (!adopted_.shared) return latency_;
  const std::uint64_t now = adopted_.shared->position_frames();
  // The mixer runs at the sink's speed (slowed after a lost life): its frames take longer to be heard.
  const double speed = sink_ ? std::max(static_cast<double>(sink_->speed()), 0.05) : 1.0;
  return static_cast<double>(frame > now ? frame - now : 0) / kSampleRate / speed + latency_;
}

std::optional<NextEntry> SongPlayer::next_entry() const {
  if (!playback_ || !adopted_.shared) return std::nullopt;
  // The next song plays from the line it takes over on, else from the current one's end.
  const ChosenJump* jump = nullptr;
  // Stays empty for an Orphaned follower, which has no line to take over on, so the current song's
  // length is used below.
  std::optional<std::uint64_t> line;
  const bool rendering = std::holds_alternative<Rendering>(next_);
  if (const auto* r = std::get_if<Rendering>(&next_)) jump = &r->jump, line = r->line_frame;
  if (const auto* h = std::get_if<HandedOver>(&next_)) jump = &h->jump, line = h->line_frame;
  if (const auto* o = std::get_if<Orphaned>(&next_)) jump = &o->jump;
  // The line is kept as a frame of the current song, so its tempo curve turns it back into a beat.
  const double from =
      line ? adopted_.tempo.curve().beat_at(static_cast<double>(*line) / kSampleRate) : adopted_.tempo.length;
  if (jump) return NextEntry{jump->target, jump->skip, from, rendering};
  // A song that loops in its mixer follows itself, from its loop's start.
  const track::Song* s = song();
  if (s && !playback_->end_time && s->jumps.size() == 1 && s->jumps.front().target == playback_->song)
    return NextEntry{playback_->song, s->jumps.front().skip, from};
  return std::nullopt;
}

// The schedule.

StingerSchedule::~StingerSchedule() = default;

// The bank counts by address, not by content: an equal bank loaded again misses the cache. Entries
// keep the bank next to the key, so that the address cannot pass to another bank while the key is
// in use.
StingerSchedule::Key StingerSchedule::key_of(const Bank& bank, const StingerAsk& ask,
                                             const track::Tempo& tempo) {
  return Key{bank.get(), ask, tempo.bpm, tempo.ratio, tempo.length};
}

// A hit counts as a use, which protects the entry from eviction in store. The pointer leads into
// cache_ and must not be held across a store or drop_cache.
StingerSchedule::Cached* StingerSchedule::find(const Key& key) {
  for (Cached& c : cache_)
    if (c.key == key) {
      c.used = ++uses_;
      return &c;
    }
  return nullptr;
}

bool StingerSchedule::on_its_way(const Key& key) const {
  for (const InFlight& f : in_flight_)
    for (const Key& k : f.keys)
      if (k == key) return true;
  return false;
}

// Adds an entry as the last of cache_, which collect relies on, after evicting the least recently
// used ones until the total fits kMaxCachedBytes. The new entry is never evicted itself: one
// larger than the limit empties the cache and is still kept.
void StingerSchedule::store(const Key& key, const Bank& bank, Rendered rendered) {
  Cached cached;
  cached.key = key;
  cached.bank = bank;
  cached.duck_frames = rendered.duck_frames;
  cached.buffer = std::make_shared<const std::vector<float>>(std::move(rendered.buffer));
  cached.used = ++uses_;
  cached.spares = std::move(rendered.copies);
  // Room for all spares is taken now, so that collect can top them up without reallocating.
  cached.spares.reserve(kSpares);
  std::size_t total = cached.bytes();
  for (const Cached& c : cache_) total += c.bytes();
  while (total > kMaxCachedBytes && !cache_.empty()) {
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const Cached& a, const Cached& b) { return a.used < b.used; });
    total -= oldest->bytes();
    cache_.erase(oldest);
  }
  cache_.push_back(std::move(cached));
}

// Starts one background job for all the keys. Keys, destinations and results are matched by index,
// so destinations needs one list per key, even if empty.
void StingerSchedule::start(Bank bank, std::vector<Key> keys,
                            std::vector<std::vector<Destination>> destinations, const track::Tempo& tempo,
                            const std::optional<std::filesystem::path>& base) {
  std::vector<std::pair<track::Layer, bool>> layers;  // and whether it is sung
  for (const Key& key : keys)
    layers.emplace_back(one_motif_layer(key.ask.motif, key.ask.sound, key.ask.semitones),
                        render::is_sung(bank->sound(key.ask.sound)));
  InFlight flight;
  flight.bank = bank;
  flight.keys = std::move(keys);
  flight.destinations = std::move(destinations);
  // The job holds its own bank pointer, layers, tempo and base, so it does not depend on the song
  // still playing.
  flight.renders = util::run_in_background([bank, layers = std::move(layers), tempo, base] {
    std::vector<util::Result<Rendered, PlayerError>> out;
    for (const auto& [layer, sung] : layers) {
      auto buffer = render::render_layer(layer, tempo, *bank, base);
      if (!buffer) {
        // The error takes the key's place in the results, which keeps the later ones aligned with
        // their keys.
        out.push_back(util::fail(buffer.error()));
        continue;
      }
      Rendered r;
      // A sung stinger (a boss taunt) ducks the song while its voice sounds; it is not kept.
      r.duck_frames = sung ? mixer::sounding_frames(*buffer) : 0;
      // The spares are copied here, in the background, so that a later send need not copy a whole
      // buffer on the caller's thread.
      for (std::size_t i = 0; i < (sung ? 0 : kSpares); ++i)
        r.copies.push_back(std::make_unique<std::vector<float>>(*buffer));
      r.buffer = std::move(*buffer);
      out.push_back(std::move(r));
    }
    return out;
  });
  in_flight_.push_back(std::move(flight));
}

// Tops every cached entry up to kSpares copies, in one background job at a time. While copies_ is
// set nothing new starts; collect takes the result and clears it.
void StingerSchedule::refill() {
  if (copies_) return;
  std::vector<std::pair<Key, std::pair<Buffer, std::size_t>>> wanted;
  // The shared buffer goes along, so the samples outlive an eviction of the entry. With one spare
  // left, kSpares - 1 copies are asked for.
  for (const Cached& c : cache_)
    if (c.spares.size() < kSpares) wanted.push_back({c.key, {c.buffer, kSpares - c.spares.size()}});
  if (wanted.empty()) return;
  copies_ = util::run_in_background([wanted = std::move(wanted)] {
    // Results carry their key rather than a position, since the cache may have changed by the time
    // they are collected.
    std::vector<std::pair<Key, std::vector<Copy>>> out;
    for (const auto& [key, what] : wanted) {
      std::vector<Copy> copies;
      for (std::size_t i = 0; i < what.second; ++i)
        copies.push_back(std::make_unique<std::vector<float>>(*what.first));
      out.emplace_back(key, std::move(copies));
    }
    return out;
  });
}

// The mixer takes ownership of what it is sent, so each send gives away a copy and the cached
// buffer stays as rendered. An empty render may be cached, but is not sent.
void StingerSchedule::send(Cached& cached, Destination to, const StingerTarget& target) {
  if (cached.buffer->empty()) return;
  Copy buffer;
  if (!cached.spares.empty()) {
    buffer = std::move(cached.spares.back());
    cached.spares.pop_back();
  } else {
    buffer = std::make_unique<std::vector<float>>(*cached.buffer);  // none ready: made here
  }
  deliver(std::move(buffer), cached.duck_frames, to, target);
  // Made again in the background before the last one goes.
  if (cached.spares.size() <= 1) refill();
}

// The last step for both cached and sung stingers: corrects the frame, applies the gain and passes
// the buffer on. Without a sender or mixer the buffer is dropped.
void StingerSchedule::deliver(Copy buffer, std::uint64_t duck_frames, Destination to,
                              const StingerTarget& target) {
  if (!target.sender || !target.shared) return;
  // A render that missed its frame, or whose mixer has gone, comes in on the next beat.
  if (to.shared != target.shared || to.frame < target.shared->position_frames())
    to.frame = target.next_beat_frame ? target.next_beat_frame() : target.shared->position_frames();
  // The buffer belongs to this send alone, so scaling it does not alter the cached one.
  if (to.how.gain != 1)
    for (float& x : *buffer) x *= to.how.gain;
  target.sender->send({std::move(buffer), to.frame, duck_frames});
}

// Tries the cheapest way first: merge with an equal stinger, send from the cache, join a render
// under way, and only then start a new one. With wait set, it returns after the needed renders
// have been collected.
util::Result<StingerOutcome, PlayerError> StingerSchedule::schedule(
    Bank bank, const StingerAsk& ask, const track::Tempo& tempo, std::uint64_t frame,
    const StingerTarget& target, bool wait, const std::optional<std::filesystem::path>& base,
    StingerSend how) {
  // Stingers that have begun to sound can no longer be doubled.
  const std::uint64_t now = target.shared ? target.shared->position_frames() : 0;
  std::erase_if(recent_, [&](const Recent& r) { return r.shared != target.shared || r.frame < now; });
  // Only the ask and the frame are compared, so a second ask that differs just in how it is sent
  // merges too, and the first one's gain stands.
  for (const Recent& r : recent_)
    if (r.frame == frame && r.ask == ask) return StingerOutcome::Merged;
  // Noted before any render, so that an equal ask arriving while this one still renders is merged.
  recent_.push_back(Recent{ask, frame, target.shared});

  const Key key = key_of(bank, ask, tempo);
  const Destination to{frame, target.shared, how};
  // Finished renders move into the cache first, so that the lookup below finds them. An error from
  // an earlier stinger's render can surface here.
  if (auto taken = collect(target, false); !taken) return util::fail(taken.error());
  if (Cached* cached = find(key)) {
    send(*cached, to, target);
    return StingerOutcome::Scheduled;
  }
  bool waiting = false;
  // Joining a warming render gives it a destination, and from then on collect may wait for it.
  for (InFlight& f : in_flight_)
    for (std::size_t k = 0; k < f.keys.size() && !waiting; ++k)
      if (f.keys[k] == key) f.destinations[k].push_back(to), waiting = true;
  if (!waiting) start(std::move(bank), {key}, {{to}}, tempo, base);
  if (!wait) return StingerOutcome::Scheduled;
  auto collected = collect(target, true);
  if (!collected) return util::fail(collected.error());
  return StingerOutcome::Scheduled;
}

// Renders asks into the cache with no destination. Those already cached, being rendered or
// repeated in the list are left out.
void StingerSchedule::warm(Bank bank, const std::vector<StingerAsk>& asks, const track::Tempo& tempo,
                           const std::optional<std::filesystem::path>& base) {
  std::vector<Key> keys;
  for (const StingerAsk& ask : asks) {
    Key key = key_of(bank, ask, tempo);
    bool known = on_its_way(key) || std::find(keys.begin(), keys.end(), key) != keys.end();
    // Compared directly rather than through find, so that warming does not count as a use of the
    // entry.
    for (const Cached& c : cache_) known = known || c.key == key;
    if (!known) keys.push_back(std::move(key));
  }
  if (keys.empty()) return;
  std::vector<std::vector<Destination>> nowhere(keys.size());
  start(std::move(bank), std::move(keys), std::move(nowhere), tempo, base);
}

// Takes in finished background work and sends the stingers that were waiting for it. Jobs still
// running stay for a later call, unless wait is set and one of their keys has a destination. A
// failed render does not stop the others; the first error that concerns a destination is returned
// at the end.
util::Result<void, PlayerError> StingerSchedule::collect(const StingerTarget& target, bool wait) {
  // Renders given up by drop_pending are held until they finish, and their results are discarded
  // here.
  std::erase_if(abandoned_, [](const Renders& r) { return r.ready(); });
  if (copies_ && copies_->ready()) {
    for (auto& [key, copies] : copies_->get())
      for (Cached& c : cache_)
        if (c.key == key)
          for (Copy& copy : copies)
            if (c.spares.size() < kSpares) c.spares.push_back(std::move(copy));
    // Cleared before the sends below, so that they can start the next refill.
    copies_.reset();
  }
  util::Result<void, PlayerError> outcome;
  for (auto it = in_flight_.begin(); it != in_flight_.end();) {
    // Warming renders are never waited for: nothing waits for them to sound.
    bool needed = false;
    for (const auto& d : it->destinations) needed = needed || !d.empty();
    bool ready = it->renders.ready();
    if (!ready && wait && needed) {
      const auto start = std::chrono::steady_clock::now();
      it->renders.wait();
      waited_ += std::chrono::steady_clock::now() - start;
      ready = true;
    }
    if (!ready) {
      ++it;
      continue;
    }
    auto results = it->renders.get();
    for (std::size_t k = 0; k < results.size() && k < it->keys.size(); ++k) {
      if (!results[k]) {
        // A failed warming render stays silent, since no one asked to hear it; a later ask renders
        // again and reports the error then.
        if (!it->destinations[k].empty() && outcome) outcome = util::fail(results[k].error());
        continue;
      }
      Rendered& rendered = *results[k];
      if (rendered.duck_frames > 0) {
        // Sung: sent as rendered (a copy for each further destination), and not kept.
        auto& to = it->destinations[k];
        // The further destinations are copied first, because the first one then takes the buffer
        // itself by move.
        for (std::size_t d = 1; d < to.size(); ++d)
          deliver(std::make_unique<std::vector<float>>(rendered.buffer), rendered.duck_frames, to[d], target);
        if (!to.empty() && !rendered.buffer.empty())
          deliver(std::make_unique<std::vector<float>>(std::move(rendered.buffer)), rendered.duck_frames,
                  to[0], target);
        continue;
      }
      store(it->keys[k], it->bank, std::move(rendered));
      // Read again for each key, because store may move or evict entries. The sends below leave
      // cache_ itself unchanged, so the reference holds through them.
      Cached& cached = cache_.back();
      for (const Destination& to : it->destinations[k]) send(cached, to, target);
    }
    it = in_flight_.erase(it);
  }
  return outcome;
}

std::size_t StingerSchedule::cached_bytes() const {
  std::size_t total = 0;
  for (const Cached& c : cache_) total += c.bytes();
  return total;
}

// Renders under way are not affected and still enter the cache when collected; copies being made
// find no entry and are dropped.
void StingerSchedule::drop_cache() {
  cache_.clear();
}

// Gives up the stingers still rendering, while the cache and those already sent stay. The renders
// move to abandoned_ until they finish, and clearing recent_ lets the same ask be scheduled again
// instead of merging with one that will not sound.
void StingerSchedule::drop_pending() {
  for (InFlight& f : in_flight_) abandoned_.push_back(std::move(f.renders));
  in_flight_.clear();
  recent_.clear();
}

}  // namespace music::player
