// render_layer: placed notes → voices, resampled sample files and sung phrases, summed into one
// interleaved stereo buffer with the layer's pan.
#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdio>
#include <limits>

#include "music/render/budget.h"
#include "music/render/flatten.h"
#include "music/render/render.h"
#include "music/render/samples.h"
#include "music/render/sounds.h"
#include "music/render/sung_phrase.h"
#include "music/synth/dc_blocker.h"
#include "music/synth/large_buffer.h"
#include "music/synth/pitch.h"
#include "music/synth/stereo.h"
#include "music/synth/tables.h"
#include "music/synth/variation.h"
#include "music/synth/voice.h"
#include "music/track/limits.h"
#include "music/track/numbers.h"
#include "util/denormals.h"
#include "util/sample_rate.h"

namespace music::render {
namespace {

// Each sound's tables, as its voices read them, built at its first note and shared by the rest.
using TableCache = std::map<std::string, std::shared_ptr<const synth::VoiceTables>, std::less<>>;

// Frames from the song start to a point in seconds: truncated, negative as 0, saturating.
std::uint64_t seconds_to_frames(double seconds) {
  return synth::seconds_to_samples(seconds);
}

// "{what} ends at {s} s, past the 600 s a layer may play".
std::string past_limit(const std::string& what, std::uint64_t frames) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6g",
                static_cast<double>(frames) / static_cast<double>(util::kSampleRate));
  return what + " ends at " + seconds + " s, past the " +
         track::format_float(static_cast<float>(track::kMaxSongSeconds)) + " s a layer may play";
}

struct LayerContext {
  const track::Tempo& tempo;
  const SoundBank& bank;
  const std::optional<std::filesystem::path>& base;
  synth::PanGains gains;
  SampleCache samples;
  TableCache tables;
  LayerBuffer buffer;
};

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
  const double speed =
      static_cast<double>(synth::pitch_to_frequency_in(tuning, note.pitch + variation.detune, reference)) /
      static_cast<double>(synth::pitch_to_frequency_in(tuning, 0.0f, reference));
  const auto envelope = synth::volume_envelope(note, variation.volume_factor);
  const auto played = resample_with_volume(**samples, speed, sound.volume, envelope);
  synth::mix_mono_into_stereo(ctx.buffer, played, start_frame, ctx.gains.left, ctx.gains.right);
  return {};
}

util::Result<void, PlayerError> render_synth_part(LayerContext& ctx, const PlacedNote& placed,
                                                  track::Sound sound, const synth::NoteVariation& variation,
                                                  std::uint64_t start_frame, std::uint64_t length) {
  const track::Note& note = placed.note;
  auto cached = ctx.tables.find(note.sound);
  if (cached == ctx.tables.end()) {
    auto tables = synth::resolve_waves(ctx.bank, sound);
    if (!tables) return util::fail(PlayerError::unknown_wave(tables.error().name));
    auto lfo = synth::lfo_tables(ctx.bank, sound);
    if (!lfo) return util::fail(PlayerError::unknown_wave(lfo.error().name));
    cached = ctx.tables.emplace(note.sound, synth::VoiceTables::make(sound, *tables, *lfo)).first;
  }
  if (!note.arpeggio.empty()) sound.arpeggio = note.arpeggio;

  synth::VoiceSetup setup;
  setup.frequency_envelope =
      synth::frequency_envelope(note, *placed.voicing.tuning, placed.voicing.reference, variation.detune);
  setup.volume_envelope = synth::volume_envelope(note, variation.volume_factor);
  setup.tables = cached->second;
  setup.note_length = length;
  setup.sound = std::move(sound);
  synth::Voice voice(std::move(setup));
  synth::mix_mono_into_stereo(ctx.buffer, voice, start_frame, ctx.gains.left, ctx.gains.right);
  return {};
}

// The synthesized and the sampled part of a note (a sound may have both, or neither), with the note's own
// variation.
util::Result<void, PlayerError> render_note(LayerContext& ctx, const PlacedNote& placed, track::Sound sound) {
  const track::Note& note = placed.note;
  // The seed depends only on the note, so that every render of the same document sounds the same.
  const std::uint32_t seed = synth::note_seed(note.sound.data(), note.sound.size(), note.pitch, note.start);
  const synth::NoteVariation variation = synth::note_variation(seed, sound.detune, sound.vol_jitter);
  const double start_s = ctx.tempo.seconds_at(note.start);
  const std::uint64_t start_frame = seconds_to_frames(start_s);

  if (!sound.sample_zones.empty()) {
    if (auto r = render_sampled_part(ctx, placed, sound, variation, start_frame); !r)
      return util::fail(r.error());
  }
  if (!sound.harmonics.empty() || sound.noise != 0.0f) {
    const double length_s = ctx.tempo.seconds_at(note.start + note.duration()) - start_s;
    // A note that ends before it starts (a negative duration, or a tempo curve running backwards)
    // cannot form a voice and is skipped.
    if (!(length_s >= 0.0)) return {};
    const std::uint64_t length = synth::seconds_to_samples(length_s);
    if (auto r = render_synth_part(ctx, placed, std::move(sound), variation, start_frame, length); !r)
      return util::fail(r.error());
  }
  return {};
}

// A layer's notes summed, before effects. A looping layer keeps whatever sounds past its loop end (note
// tails and releases), to be folded back onto its loop by close_loop.
struct DryLayer {
  LayerBuffer buffer;
  std::optional<std::uint64_t> loop_frames;  // the loop length in frames, for a looping layer
  std::uint64_t loop_start_frame = 0;        // where the mixer starts each repeat
};

// The layer's tuning when the bank has it, else twelve-step equal temperament; pitch 0 sounds at its root.
Voicing layer_voicing(const track::Layer& layer, const SoundBank& bank) {
  Voicing voicing{&synth::equal_temperament(), layer.root};
  if (layer.tuning) {
    if (const track::Tuning* t = bank.tuning(*layer.tuning)) voicing.tuning = t;
  }
  return voicing;
}

// A looping layer's loop length and start in frames; its loop must end within the longest a layer may play.
util::Result<void, PlayerError> measure_loop(const track::Layer& layer, const track::Tempo& tempo,
                                             DryLayer& dry) {
  if (!layer.loop) return {};
  const std::uint64_t loop_frames = song_end_frame(tempo, *layer.loop);
  if (loop_frames > track::kMaxSongFrames)
    return util::fail(PlayerError::too_long(past_limit("its loop", loop_frames)));
  dry.loop_frames = loop_frames;
  dry.loop_start_frame = song_end_frame(tempo, std::max(layer.loop_skip, 0.0f));
  return {};
}

// A note of a looping layer that starts at or past the loop end contributes nothing.
bool starts_in_loop(const DryLayer& dry, const track::Tempo& tempo, const track::Note& note) {
  return !dry.loop_frames || seconds_to_frames(tempo.seconds_at(note.start)) < *dry.loop_frames;
}

// A note past the longest a layer may play is a mistake in the document, not silence to render.
util::Result<void, PlayerError> check_note_length(const track::Note& note, const track::Tempo& tempo) {
  const double start_s = tempo.seconds_at(note.start);
  const double end_s = std::max(start_s, tempo.seconds_at(note.start + note.duration()));
  if (!(end_s <= track::kMaxSongSeconds))
    return util::fail(PlayerError::too_long(
        past_limit("the note at beat " + track::format_float(note.start), seconds_to_frames(end_s))));
  return {};
}

// The buffer is allocated once, not note by note: room for every synthesized note with its release
// (sampled and sung notes are rare and may still grow it), then for the effect tails.
void reserve_for_notes(LayerBuffer& buffer, std::span<const PlacedNote> placed, const DryLayer& dry,
                       const track::Tempo& tempo, const SoundBank& bank, std::uint64_t tail_frames) {
  std::uint64_t sounding = dry.loop_frames.value_or(0);
  for (const PlacedNote& p : placed) {
    const track::Sound* sound = bank.sound(p.note.sound);
    if (is_sung(sound) || !starts_in_loop(dry, tempo, p.note)) continue;
    const double end_s = tempo.seconds_at(p.note.start + p.note.duration());
    if (!(end_s <= track::kMaxSongSeconds)) continue;  // refused by check_note_length
    const std::uint64_t release =
        sound ? std::min(synth::seconds_to_samples(sound->envelope.release.time), track::kMaxSongFrames) : 0;
    sounding = std::max(sounding, seconds_to_frames(end_s) + release + 1);  // + 1: rounding of the start
  }
  sounding = std::min(sounding, track::kMaxSongFrames);
  synth::reserve_samples(buffer, 2 * static_cast<std::size_t>(sounding + tail_frames));
}

// `tail_frames`: how long the effects and the DC blocker ring on after the last sounding frame.
util::Result<DryLayer, PlayerError> render_dry(const track::Layer& layer, const track::Tempo& tempo,
                                               const SoundBank& bank,
                                               const std::optional<std::filesystem::path>& base,
                                               std::uint64_t tail_frames) {
  // Every note is mixed with the layer's pan, and without a frame limit: a loop's tails are folded back
  // afterwards.
  LayerContext ctx{tempo, bank, base, synth::pan_gains(std::clamp(layer.pan, -1.0f, 1.0f)), {}, {}, {}};
  DryLayer dry;
  if (auto loop = measure_loop(layer, tempo, dry); !loop) return util::fail(loop.error());
  // One layer alone (a stinger, a one-shot) may take no more than a whole song.
  const std::array<const track::Layer*, 1> alone{&layer};
  if (auto ok = check_song_budget(alone, tempo, bank, base); !ok) return util::fail(ok.error());

  std::vector<PlacedNote> placed;
  std::vector<std::string> stack;
  if (auto flat = flatten_into(layer, 0.0f, 0.0f, std::nullopt, layer_voicing(layer, bank), nullptr, bank,
                               stack, placed);
      !flat) {
    return util::fail(flat.error());
  }
  reserve_for_notes(ctx.buffer, placed, dry, tempo, bank, tail_frames);

  // Synthesized and sampled notes in flattened order; the sung ones are set aside to be sung as phrases.
  std::vector<const PlacedNote*> sung;
  for (const PlacedNote& p : placed) {
    if (auto r = check_note_length(p.note, tempo); !r) return util::fail(r.error());
    if (is_sung(bank.sound(p.note.sound))) {
      if (starts_in_loop(dry, tempo, p.note)) sung.push_back(&p);
      continue;
    }
    // A sound the document lacks may be a default instrument; an unknown sound fails even outside the loop.
    auto resolved = resolve_sound(bank, p.note.sound);
    if (!resolved) return util::fail(resolved.error());
    if (!starts_in_loop(dry, tempo, p.note)) continue;
    if (auto r = render_note(ctx, p, std::move(*resolved)); !r) return util::fail(r.error());
  }

  // The sung notes, grouped into phrases: a bound note carries on the phrase before it.
  if (auto r =
          render_sung_notes(sung, tempo, bank, ctx.gains.left, ctx.gains.right, std::nullopt, ctx.buffer);
      !r) {
    return util::fail(r.error());
  }

  dry.buffer = std::move(ctx.buffer);
  return dry;
}

// Makes a looping layer seamless and exactly its loop long: everything past the loop end (note tails,
// releases, effect tails) is added back from the loop start on, wrapping as often as it is longer than
// the loop, so that each repeat carries the tail of the one before. The first pass through the loop
// carries it too. A loop start at or past the loop end leaves no loop: the buffer is only cut.
void close_loop(LayerBuffer& buffer, std::uint64_t loop_frames, std::uint64_t loop_start_frame) {
  const std::size_t end = 2 * static_cast<std::size_t>(loop_frames);
  if (buffer.size() > end && loop_start_frame < loop_frames) {
    const std::size_t start = 2 * static_cast<std::size_t>(loop_start_frame);
    std::size_t to = start;
    for (std::size_t from = end; from < buffer.size(); from += 2) {
      buffer[to] += buffer[from];
      buffer[to + 1] += buffer[from + 1];
      to += 2;
      if (to == end) to = start;
    }
  }
  buffer.resize(end, 0.0f);
}

// Effects (resolved), the DC blocker, and for a looping layer the fold of everything past its end.
// `tail_frames` as given to render_dry.
LayerBuffer finish(DryLayer dry, const std::vector<track::Effect>& effects, const Params& params,
                   std::uint64_t tail_frames) {
  if (dry.loop_frames) {
    // Room for the effects and the DC blocker to ring out past the last sounding frame.
    const std::uint64_t sounding = std::max<std::uint64_t>(dry.buffer.size() / 2, *dry.loop_frames);
    dry.buffer.resize(2 * static_cast<std::size_t>(sounding + tail_frames), 0.0f);
  }
  apply_effects(dry.buffer, effects, util::kSampleRate, params);
  synth::block_dc_stereo(dry.buffer);
  if (dry.loop_frames) close_loop(dry.buffer, *dry.loop_frames, dry.loop_start_frame);
  // The buffer was reserved for every tail; a song keeps it for as long as it plays, so it keeps only what
  // it holds (a loop is often a third shorter than its room).
  dry.buffer.shrink_to_fit();
  return std::move(dry.buffer);
}

}  // namespace

double layer_render_cost(const track::Layer& layer, const track::Tempo& tempo, const SoundBank& bank) {
  std::vector<PlacedNote> placed;
  std::vector<std::string> stack;
  // A layer that does not flatten fails at once when rendered: it costs nothing.
  if (!flatten_into(layer, 0.0f, 0.0f, std::nullopt, layer_voicing(layer, bank), nullptr, bank, stack,
                    placed))
    return 0.0;
  DryLayer dry;
  if (!measure_loop(layer, tempo, dry)) return 0.0;
  double cost = 0.0;
  double end_s = 0.0;
  for (const PlacedNote& p : placed) {
    if (!starts_in_loop(dry, tempo, p.note)) continue;
    const double start = tempo.seconds_at(p.note.start);
    const double end = tempo.seconds_at(p.note.start + p.note.duration());
    if (!(start <= end && end <= track::kMaxSongSeconds)) continue;
    const track::Sound* sound = bank.sound(p.note.sound);
    // A voice costs about one stage per oscillator, plus its envelope, pitch and filter.
    double stages = 2.0;
    double release = 0.0;
    if (sound) {
      stages += static_cast<double>(sound->harmonics.size()) + (sound->filter.cutoff > 0.0f ? 1.0 : 0.0) +
                (sound->distortion > 0.0f ? 1.0 : 0.0) + (sound->vibrato.depth > 0.0f ? 1.0 : 0.0);
      release = std::clamp(static_cast<double>(sound->envelope.release.time), 0.0, 10.0);
    }
    cost += (end - start + release) * stages;
    end_s = std::max(end_s, end + release);
  }
  // Each effect and the DC blocker run over the whole buffer.
  const double length_s = dry.loop_frames ? static_cast<double>(*dry.loop_frames) / util::kSampleRate : end_s;
  return cost + length_s * static_cast<double>(layer.effects.size() + 1);
}

util::Result<LayerBuffer, PlayerError> render_layer(const track::Layer& layer, const track::Tempo& tempo,
                                                    const SoundBank& bank,
                                                    const std::optional<std::filesystem::path>& base) {
  util::ScopedFlushDenormals flush;  // whichever thread renders: decaying tails must not slow it
  auto dry = render_dry(layer, tempo, bank, base, synth::kDcBlockerTailFrames);
  if (!dry) return util::fail(dry.error());
  return finish(std::move(*dry), {}, {}, synth::kDcBlockerTailFrames);
}

util::Result<LayerBuffer, PlayerError> render_layer_buffer(const track::Layer& layer,
                                                           const track::Tempo& tempo, const SoundBank& bank,
                                                           const std::optional<std::filesystem::path>& base,
                                                           const Params& params) {
  util::ScopedFlushDenormals flush;
  auto effects = apply_layer_effects(layer.effects, bank, tempo);
  if (!effects) return util::fail(effects.error());
  const std::uint64_t tail =
      effects_tail_frames(*effects, util::kSampleRate, params) + synth::kDcBlockerTailFrames;
  auto dry = render_dry(layer, tempo, bank, base, tail);
  if (!dry) return util::fail(dry.error());
  LayerBuffer buffer = finish(std::move(*dry), *effects, params, tail);
  synth::silence_non_finite(buffer);  // whatever the parameters, no NaN or infinity leaves a layer
  return buffer;
}

}  // namespace music::render
