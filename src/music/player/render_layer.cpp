// render_layer: placed notes → voices, resampled sample files and sung phrases, summed into one
// interleaved stereo buffer with the layer's pan.
#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "music/player/render.h"
#include "music/player/sung_phrase.h"
#include "music/synth/denormals.h"
#include "music/synth/pitch.h"
#include "music/synth/stereo.h"
#include "music/synth/tables.h"
#include "music/synth/variation.h"
#include "music/synth/voice.h"

namespace music::player {
namespace {

using TableCache = std::map<std::string, std::shared_ptr<const std::vector<synth::Wavetable>>, std::less<>>;

// Frames from the song start to a point in seconds: truncated, negative as 0, saturating.
std::uint64_t seconds_to_frames(double seconds) {
  return synth::seconds_to_samples(seconds);
}

// State shared by the notes of one `render_layer` call. The references are borrowed and must
// outlive it. Both caches live only as long as this layer's render, so a sample file or wave set
// used by many notes is prepared once. Without a `limit` the layer does not loop and the buffer
// has no fixed length.
struct LayerContext {
  const track::Tempo& tempo;
  const SoundBank& bank;
  const std::optional<std::filesystem::path>& base;
  synth::PanGains gains;
  std::optional<std::uint64_t> limit;
  SampleCache samples;
  TableCache tables;
  LayerBuffer buffer;
};

// Mixes one note played from a sample file. The zone is chosen by the written pitch without the
// detune, so random variation cannot tip a note into a neighbouring zone. The note's length is not
// passed on: how long the sample sounds follows from the file and the speed.
util::Result<void, PlayerError> render_sampled_part(LayerContext& ctx, const PlacedNote& placed,
                                                    const track::Sound& sound,
                                                    const synth::NoteVariation& variation,
                                                    std::uint64_t start_frame) {
  const track::Note& note = placed.note;
  const track::Tuning& tuning = *placed.voicing.tuning;
  const float reference = placed.voicing.reference;
  const track::SampleZone& zone = select_zone(sound.sample_zones, note.pitch);
  auto samples = load_sample(resolve_path(ctx.base, zone.path), ctx.samples);
  if (!samples) return util::fail(samples.error());
  // The file is taken to be recorded at pitch 0, so the speed is the note's frequency over that of
  // pitch 0 in the same tuning. One octave above gives 2 and plays the file in half the frames.
  const double speed =
      static_cast<double>(synth::pitch_to_frequency_in(tuning, note.pitch + variation.detune, reference)) /
      static_cast<double>(synth::pitch_to_frequency_in(tuning, 0.0f, reference));
  const auto envelope = synth::volume_envelope(note, variation.volume_factor);
  const auto played = resample_with_volume(**samples, speed, sound.volume, envelope);
  synth::mix_mono_into_stereo(ctx.buffer, played, start_frame, ctx.gains.left, ctx.gains.right, ctx.limit);
  return {};
}

// Takes `sound` by value because it may replace the arpeggio and finally moves the sound into the
// voice setup.
util::Result<void, PlayerError> render_synth_part(LayerContext& ctx, const PlacedNote& placed,
                                                  track::Sound sound, const synth::NoteVariation& variation,
                                                  std::uint64_t start_frame, std::uint64_t length) {
  const track::Note& note = placed.note;
  // The sound's name is enough as a key because the bank stays the same for the whole layer. What
  // differs from note to note, such as the arpeggio, must stay out of the cached tables.
  auto cached = ctx.tables.find(note.sound);
  if (cached == ctx.tables.end()) {
    auto tables = synth::resolve_waves(ctx.bank, sound);
    if (!tables) return util::fail(PlayerError::unknown_wave(tables.error().name));
    cached =
        ctx.tables
            .emplace(note.sound, std::make_shared<const std::vector<synth::Wavetable>>(std::move(*tables)))
            .first;
  }
  auto lfo = synth::lfo_tables(ctx.bank, sound);
  if (!lfo) return util::fail(PlayerError::unknown_wave(lfo.error().name));
  // A note's own arpeggio wins over the sound's; this has to happen before `sound` is moved into
  // the setup.
  if (!note.arpeggio.empty()) sound.arpeggio = note.arpeggio;

  synth::VoiceSetup setup;
  setup.frequency_envelope =
      synth::frequency_envelope(note, *placed.voicing.tuning, placed.voicing.reference, variation.detune);
  setup.volume_envelope = synth::volume_envelope(note, variation.volume_factor);
  setup.harmonic_tables = *cached->second;
  setup.lfo = std::move(*lfo);
  setup.note_length = length;
  setup.sound = std::move(sound);
  synth::Voice voice(std::move(setup));
  synth::mix_mono_into_stereo(ctx.buffer, voice, start_frame, ctx.gains.left, ctx.gains.right, ctx.limit);
  return {};
}

}  // namespace

util::Result<LayerBuffer, PlayerError> render_layer(const track::Layer& layer, const track::Tempo& tempo,
                                                    const SoundBank& bank,
                                                    const std::optional<std::filesystem::path>& base) {
  synth::ScopedFlushDenormals flush;  // whichever thread renders: decaying tails must not slow it
  // 1. Tuning and reference.
  Voicing voicing{&synth::equal_temperament(), layer.root};
  // A tuning name the bank does not know is no error: the layer keeps equal temperament.
  if (layer.tuning) {
    if (const track::Tuning* t = bank.tuning(*layer.tuning)) voicing.tuning = t;
  }
  // 2, 3. Pan gains and the loop's frame limit.
  LayerContext ctx{tempo,        bank, base, synth::pan_gains(std::clamp(layer.pan, -1.0f, 1.0f)),
                   std::nullopt, {},   {},   {}};
  // A loop longer than a few hours can only be a typo; it is capped so it cannot exhaust memory.
  constexpr std::uint64_t kMaxLoopFrames = std::uint64_t{1} << 29;
  // The cap of 2^29 frames is about 3.4 hours, or 4 GiB of stereo floats. A loop ending at 16 s
  // gives 705,600 frames and reserves 1,411,200 floats.
  if (layer.loop) {
    ctx.limit = std::min(song_end_frame(tempo, *layer.loop), kMaxLoopFrames);
    ctx.buffer.reserve(2 * static_cast<std::size_t>(*ctx.limit));  // grown once, not note by note
  }

  // 4. Flatten.
  std::vector<PlacedNote> placed;
  std::vector<std::string> stack;
  if (auto flat = flatten_into(layer, 0.0f, 0.0f, std::nullopt, voicing, nullptr, bank, stack, placed);
      !flat) {
    return util::fail(flat.error());
  }

  // 5. Synthesized and sampled notes; sung notes are set aside.
  std::vector<const PlacedNote*> sung;
  // `sung` keeps pointers into `placed`, so `placed` must not grow or be reordered until the sung
  // phrases are rendered.
  for (const PlacedNote& p : placed) {
    const track::Note& note = p.note;
    const track::Sound* defined = bank.sound(note.sound);
    // Only a defined sound with a named voice preset is sung. A name the bank lacks falls through
    // to `resolve_sound`, which decides whether it is an error.
    if (defined && defined->voice && !defined->voice->preset.empty()) {
      sung.push_back(&p);
      continue;
    }
    auto resolved = resolve_sound(bank, note.sound);
    if (!resolved) return util::fail(resolved.error());
    track::Sound& sound = *resolved;

    // The seed comes only from the sound name, pitch and start beat, not from a running generator,
    // so a note's variation does not depend on the order in which notes are rendered.
    const std::uint32_t seed = synth::note_seed(note.sound.data(), note.sound.size(), note.pitch, note.start);
    const synth::NoteVariation variation = synth::note_variation(seed, sound.detune, sound.vol_jitter);
    const double start_s = tempo.seconds_at(note.start);
    const std::uint64_t start_frame = seconds_to_frames(start_s);

    // The sampled and synthesized parts are not alternatives: a sound with zones and harmonics is
    // mixed in twice from the same start frame.
    if (!sound.sample_zones.empty()) {
      if (auto r = render_sampled_part(ctx, p, sound, variation, start_frame); !r)
        return util::fail(r.error());
    }
    if (!sound.harmonics.empty() || sound.noise != 0.0f) {
      // The length is the difference of two points on the tempo curve, so a tempo change inside
      // the note stretches or shortens it. From 1.0 s to 1.5 s is 22,050 frames.
      const double length_s = tempo.seconds_at(note.start + note.duration()) - start_s;
      // A note that ends before it starts (a negative duration, or a tempo curve running backwards)
      // cannot form a voice and is skipped.
      if (!(length_s >= 0.0)) continue;
      const std::uint64_t length = synth::seconds_to_samples(length_s);
      // `sound` is given away here, so this must stay its last use in the loop body.
      if (auto r = render_synth_part(ctx, p, std::move(sound), variation, start_frame, length); !r) {
        return util::fail(r.error());
      }
    }
  }

  // 6. Sung phrases.
  if (auto r = render_sung_notes(sung, tempo, bank, ctx.gains.left, ctx.gains.right, ctx.limit, ctx.buffer);
      !r) {
    return util::fail(r.error());
  }

  // 7. A looping layer is exactly its loop long.
  if (ctx.limit) ctx.buffer.resize(2 * static_cast<std::size_t>(*ctx.limit), 0.0f);
  // `buffer` is a member of `ctx`, so without the explicit move the return would copy it.
  return std::move(ctx.buffer);
}

// Effects run after the layer has its final length and get it as a span, so they cannot lengthen
// it: an echo or reverb tail past the end is cut off.
util::Result<LayerBuffer, PlayerError> render_layer_buffer(const track::Layer& layer,
                                                           const track::Tempo& tempo, const SoundBank& bank,
                                                           const std::optional<std::filesystem::path>& base,
                                                           const Params& params) {
  // The guard inside `render_layer` ends with that call; this one also covers the effects, whose
  // feedback tails decay the same way.
  synth::ScopedFlushDenormals flush;
  auto buffer = render_layer(layer, tempo, bank, base);
  if (!buffer) return buffer;
  auto effects = apply_layer_effects(layer.effects, bank, tempo);
  if (!effects) return util::fail(effects.error());
  apply_effects(*buffer, *effects, kSampleRate, params);
  return buffer;
}

}  // namespace music::player
