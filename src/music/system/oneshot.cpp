/*
 * Builds a ready-to-play voice for one note of a banked sound, and renders lists of tones straight
 * into a sample buffer. For a banked sound, the sound is resolved first, then its envelopes and
 * tables are gathered into a setup that the voice takes over; a failed lookup returns an error
 * before a voice exists. Tones need no bank: each gets its own short-lived voice, drained at once.
 */
#include "music/system/oneshot.h"

#include <algorithm>

#include "music/render/sounds.h"
#include "music/synth/pitch.h"
#include "music/synth/tables.h"
#include "music/synth/variation.h"
#include "music/synth/waveform.h"
#include "util/sample_rate.h"

namespace music::system {

std::atomic<std::uint32_t> ONESHOT_SEED{0};

util::Result<synth::Voice, render::PlayerError> sound_oneshot(const render::SoundBank& bank,
                                                              std::string_view sound_name, float pitch,
                                                              float duration, std::uint32_t seed) {
  auto resolved = render::resolve_sound(bank, sound_name);
  if (!resolved) return util::fail(resolved.error());
  track::Sound sound = std::move(*resolved);
  if (sound.harmonics.empty() && sound.noise == 0.0f)
    return util::fail(render::PlayerError::unknown_sound(std::string(sound_name)));

  // The two parts of the variation take separate paths: the detune goes into the frequency
  // envelope, the volume factor into the volume envelope.
  const synth::NoteVariation variation = synth::note_variation(seed, sound.detune, sound.vol_jitter);
  track::Note note = track::Note::plain(std::string(sound_name), 0.0f, pitch, 1.0f);
  note.volume = 1.0f;

  synth::VoiceSetup setup;
  setup.frequency_envelope =
      synth::frequency_envelope(note, synth::equal_temperament(), 440.0f, variation.detune);
  setup.volume_envelope = synth::volume_envelope(note, variation.volume_factor);
  auto tables = synth::resolve_waves(bank, sound);
  if (!tables) return util::fail(render::PlayerError::unknown_wave(tables.error().name));
  auto lfo = synth::lfo_tables(bank, sound);
  if (!lfo) return util::fail(render::PlayerError::unknown_wave(lfo.error().name));
  setup.harmonic_tables = std::move(*tables);
  setup.lfo = std::move(*lfo);
  setup.note_length = synth::seconds_to_samples(static_cast<double>(duration));
  // Moved only now, since the variation and both table lookups above still read the sound.
  setup.sound = std::move(sound);
  return synth::Voice(std::move(setup));
}

util::Result<synth::Voice, render::PlayerError> sound_oneshot_varied(const render::SoundBank& bank,
                                                                     std::string_view sound_name, float pitch,
                                                                     float duration) {
  // The counter's value before the increment is the seed, so concurrent calls get different seeds
  // until it wraps. Relaxed order is enough because no other data is published through it.
  std::uint32_t seed = ONESHOT_SEED.fetch_add(1, std::memory_order_relaxed);
  return sound_oneshot(bank, sound_name, pitch, duration, seed);
}

std::vector<float> sequence(std::span<const Tone> steps) {
  std::vector<float> out;
  for (const Tone& step : steps) {
    const std::uint64_t n = synth::seconds_to_samples(step.seconds);
    // Scaled to the tone so that short ones keep their shape: 441 samples give an attack of 110
    // and a decay of 147, while 4,410 give the capped 200 and 1,470. The decay is at least one
    // sample.
    const std::uint64_t attack = std::min<std::uint64_t>(n / 4, 200);
    const std::uint64_t decay = std::max<std::uint64_t>(n / 3, 1);

    track::Sound sound;
    track::Harmonic sine;
    sine.wave = "sine";
    sine.multiplier = 1.0f;
    sine.weight = 1.0f;
    sine.duty = 0.0f;
    sound.harmonics.push_back(sine);
    sound.envelope.attack = {static_cast<float>(attack) / util::kSampleRate, track::Curve::linear()};
    sound.envelope.decay = {static_cast<float>(decay) / util::kSampleRate, track::Curve::linear()};
    // Without a release the voice ends with its nominal length, so the next tone follows directly.
    sound.envelope.release = {0.0f, track::Curve::linear()};
    sound.envelope.sustain = 1.0f;
    sound.volume = 0.5f;

    std::vector<synth::Wavetable> tables;
    for (const auto& h : sound.harmonics)
      tables.push_back(synth::standard_waveform(h.wave, 256).value_or(synth::Wavetable{}));
    synth::Voice voice =
        synth::Voice::make(sound, step.frequency, step.seconds).with_tables(std::move(tables));
    // Grow by what the voice still has to give, let it write in place behind the earlier tones,
    // then trim to the count it delivered.
    std::size_t begin = out.size();
    out.resize(begin + voice.remaining());
    std::size_t got = voice.fill(std::span<float>(out).subspan(begin));
    out.resize(begin + got);
  }
  return out;
}

}  // namespace music::system
