/*
 * Turns sung notes into speech phrases and mixes the rendered voice into a stereo buffer. Notes
 * are sorted by start and grouped, a bound note joining the phrase before it when both use the
 * same sound; each phrase then becomes one mono clip placed at its first note's time. Every phrase
 * is built before the first is rendered, so a note that is refused leaves the buffer untouched,
 * while a failed render leaves the earlier phrases mixed in.
 */
#include "music/render/sung_phrase.h"

#include <algorithm>
#include <compare>

#include "music/synth/pitch.h"
#include "music/synth/stereo.h"
#include "music/synth/voice.h"

namespace music::render {
namespace {

speech::Curve to_speech_curve(track::Curve curve) {
  // Both flags are tested first; otherwise a curve that eases at both ends would come out as
  // EaseIn.
  if (curve.ease_in && curve.ease_out) return speech::Curve::Ease;
  if (curve.ease_in) return speech::Curve::EaseIn;
  if (curve.ease_out) return speech::Curve::EaseOut;
  return speech::Curve::Linear;
}

std::vector<speech::EnvelopePoint> to_speech_envelope(const std::vector<track::WavePoint>& points) {
  std::vector<speech::EnvelopePoint> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back({p.position, p.value, to_speech_curve(p.curve)});
  return out;
}

// Borrows its sound from the bank and its name from the first note, so both must outlive it.
struct PendingPhrase {
  const track::Sound* sound = nullptr;
  std::string_view sound_name;
  double first_start_s = 0.0;
  speech::Phrase phrase;
};

}  // namespace

bool is_sung(const track::Sound* sound) {
  return sound && sound->voice && !sound->voice->preset.empty();
}

speech::VoiceSettings voice_settings(const track::Sound& sound) {
  speech::VoiceSettings settings;
  // A sound without a voice keeps the default settings and sets only its volume.
  if (sound.voice) {
    settings.preset = sound.voice->preset;
    settings.formant_shift = sound.voice->params.formant_shift;
    settings.tilt = sound.voice->params.tilt;
    settings.breathiness = sound.voice->params.breathiness;
    settings.vibrato = sound.voice->params.vibrato;
    settings.ensemble = sound.voice->ensemble;
  }
  settings.volume = sound.volume;
  return settings;
}

PlayerError from_speech_error(const speech::SpeechError& error) {
  // Only an unknown voice keeps its own kind; other speech errors are reported as invalid note
  // text.
  if (error.kind == speech::SpeechError::Kind::UnknownVoice) return PlayerError::unknown_voice(error.name);
  return PlayerError::invalid_note_text(error.message());
}

util::Result<void, PlayerError> render_sung_notes(std::span<const PlacedNote* const> notes,
                                                  const track::Tempo& tempo, const SoundBank& bank,
                                                  float left, float right, std::optional<std::uint64_t> limit,
                                                  std::vector<float>& buffer) {
  if (notes.empty()) return {};
  std::vector<const PlacedNote*> sorted(notes.begin(), notes.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const PlacedNote* a, const PlacedNote* b) {
    // strong_order stays a valid ordering even for NaN, and the stable sort keeps notes with equal
    // starts in the order given.
    return std::strong_order(a->note.start, b->note.start) < 0;
  });

  std::vector<PendingPhrase> phrases;
  for (const PlacedNote* p : sorted) {
    const track::Note& note = p->note;
    // Only the latest phrase can be joined: bound notes with sounds A, B, A make three phrases. A
    // bound note with nothing before it opens its own.
    const bool joins = note.text_bound && !phrases.empty() && phrases.back().sound_name == note.sound;
    if (!joins) {
      const track::Sound* sound = bank.sound(note.sound);
      if (!sound) return util::fail(PlayerError::unknown_sound(note.sound));
      phrases.push_back(PendingPhrase{sound, note.sound, tempo.seconds_at(note.start), {}});
    }
    if (!note.text) return util::fail(PlayerError::voice_note_without_text(note.sound));
    PendingPhrase& phrase = phrases.back();
    const double start_s = tempo.seconds_at(note.start);
    speech::PhraseNote sung;
    // Note times are relative to the phrase: with a first note at 2.0 s, one at 2.5 s gets 0.5.
    sung.start = start_s - phrase.first_start_s;
    // Taken as the difference of two tempo times, so the length follows the tempo at both ends of
    // the note.
    sung.length = std::max(tempo.seconds_at(note.start + note.duration()) - start_s, 0.0);
    sung.bound = note.text_bound;
    sung.text = *note.text;
    sung.frequency_envelope =
        to_speech_envelope(synth::frequency_envelope(note, *p->voicing.tuning, p->voicing.reference, 0.0f));
    sung.frequency = sung.frequency_envelope.empty() ? 0.0f : sung.frequency_envelope.front().value;
    sung.volume_envelope = to_speech_envelope(synth::repeat_envelope(note.volume_curve, note.repeat));
    sung.volume = note.volume;
    phrase.phrase.notes.push_back(std::move(sung));
  }

  for (const PendingPhrase& pending : phrases) {
    const speech::VoiceSettings settings = voice_settings(*pending.sound);
    auto clip = speech::render_phrase(settings.preset, settings, pending.phrase, settings.ensemble);
    if (!clip) return util::fail(from_speech_error(clip.error()));
    // The phrase's offset, removed from its notes above, is added back here as the clip's position
    // in the buffer.
    synth::mix_mono_into_stereo(buffer, clip->samples, synth::seconds_to_samples(pending.first_start_s), left,
                                right, limit);
  }
  return {};
}

}  // namespace music::render
