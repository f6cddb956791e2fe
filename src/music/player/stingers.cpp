// Stingers of the song player: rendered and sent to the current mixer on the beat they are asked for.
#include "music/player/stingers.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "music/mixer/duck.h"
#include "music/player/song_player.h"
#include "music/render/sung_phrase.h"
#include "util/sample_rate.h"

namespace music::player {

using render::PlayerError;
using util::kSampleRate;

track::Layer one_motif_layer(std::string_view motif, std::string_view sound, float transpose) {
  track::Layer layer;
  layer.name = std::string(motif);
  track::MotifInstance instance;
  instance.motif = std::string(motif);
  instance.sound = std::string(sound);
  instance.start = 0;
  instance.transpose = transpose;
  layer.motif_instances.push_back(std::move(instance));
  layer.volume = 1;
  layer.pan = 0;
  layer.root = 440;
  return layer;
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

}  // namespace music::player
