/*
 * Lays the notes of a phrase out on one continuous line of syllables and rests, then has that line
 * sung and scaled to the sound's volume. render_phrase first settles the voice, then walks the
 * notes with a cursor that marks how much time the line already fills; gaps become rests and
 * overlaps are cut. The finished line goes to a soloist or a choir. sing_note wraps a single note
 * in a phrase and takes the same path.
 */
#include "speech/phrase.h"

#include <algorithm>
#include <cmath>

#include "speech/ensemble.h"
#include "speech/sing.h"
#include "speech/syllable.h"
#include "speech/voice.h"

namespace speech {

namespace {

constexpr double kMinRestSeconds = 0.0005;   // gaps shorter than this are sung through
constexpr float kPortamentoSeconds = 0.08f;  // pitch slide of a note marked `glide`
constexpr float kTiedSeconds = 0.025f;       // pitch slide into a tied note

// The views point into the caller's string, which must outlive them. Runs of white space yield no
// empty words, and blank text yields an empty list.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Works on a copy of the preset; a setting that is absent or not finite leaves the preset's value
// in place. A shift of 12 doubles the formant scale, and the clamp to 48 either way keeps the
// factor within 1/16 to 16.
Voice apply_settings(Voice v, const VoiceSettings& s) {
  if (s.formant_shift && std::isfinite(*s.formant_shift))
    v.formant_scale *= std::pow(2.0f, std::clamp(*s.formant_shift, -48.0f, 48.0f) / 12.0f);
  if (s.breathiness && std::isfinite(*s.breathiness)) v.breath = std::clamp(*s.breathiness, 0.0f, 1.0f);
  if (s.vibrato && std::isfinite(*s.vibrato)) v.vibrato = std::clamp(*s.vibrato, 0.0f, 1.0f);
  return v;
}

double finite_or(double x, double fallback) {
  return std::isfinite(x) ? x : fallback;
}

}  // namespace

float semitones_to_hz(float semitones) {
  // Twelve semitones double the frequency: 12 gives 880 Hz, −12 gives 220 Hz.
  return 440.0f * std::pow(2.0f, semitones / 12.0f);
}

util::Result<SungClip, SpeechError> render_phrase(std::string_view preset, const VoiceSettings& settings,
                                                  const Phrase& phrase, std::uint32_t singers) {
  auto base = Voice::preset(preset);
  if (!base) return util::fail(base.error());
  const Voice voice = apply_settings(*base, settings);

  std::vector<SyllableNote> line;
  const double origin = phrase.notes.empty() ? 0.0 : finite_or(phrase.notes.front().start, 0.0);
  double cursor = 0.0;  // seconds sung so far, from the first note's start
  for (std::size_t i = 0; i < phrase.notes.size(); ++i) {
    const PhraseNote& note = phrase.notes[i];
    const double start = finite_or(note.start, 0.0) - origin;
    double length = std::max(finite_or(note.length, 0.0), 0.0);
    // With the cursor at 1.0 and a start of 1.5, a rest of 0.5 s is added. A smaller gap leaves
    // the cursor alone; the length below is measured from the cursor, so the note absorbs the gap
    // and later notes stay on time.
    if (start > cursor + kMinRestSeconds) {
      line.push_back(rest(static_cast<float>(start - cursor)));
      cursor = start;
    }
    // A note that begins before the previous one ended is sung from where the line is.
    const double end = start + length;
    if (i + 1 < phrase.notes.size()) {
      const double next = finite_or(phrase.notes[i + 1].start, 0.0) - origin;
      // A note from 0 to 1 whose successor starts at 0.6 is sung for 0.6 s. If the successor
      // starts before the cursor, this note gets no time and the cursor stays put instead of
      // moving backwards.
      length = std::max(std::min(end, std::max(next, cursor)) - cursor, 0.0);
    } else {
      length = std::max(end - cursor, 0.0);
    }

    const auto words = split_words(note.text);
    if (words.empty()) {
      // A note without text still takes up its time, as silence.
      if (length > 0.0) line.push_back(rest(static_cast<float>(length)));
      cursor += length;
      continue;
    }
    const double share = length / static_cast<double>(words.size());
    for (std::size_t w = 0; w < words.size(); ++w) {
      auto s = syllable(words[w], note.frequency, static_cast<float>(share));
      if (!s) return util::fail(s.error());
      // Each syllable takes its own part of the note's envelopes, so a curve runs on across the
      // words: for two words the parts are 0 to 0.5 and 0.5 to 1.
      const float a = static_cast<float>(w) / static_cast<float>(words.size());
      const float b = static_cast<float>(w + 1) / static_cast<float>(words.size());
      s->pitch_envelope = slice_envelope(note.frequency_envelope, a, b);
      s->volume_envelope = slice_envelope(note.volume_envelope, a, b);
      s->volume = note.volume;
      // The pitch slides only between tied notes (a bound note, or the syllables of one note); any
      // other note starts on its pitch.
      if (note.glide && w == 0) {
        s->glide_seconds = kPortamentoSeconds;
      } else if (w > 0 || (note.bound && i > 0)) {
        s->glide_seconds = kTiedSeconds;
      }
      line.push_back(std::move(*s));
    }
    cursor += length;
  }

  SingOptions options;
  if (settings.tilt) options.tilt_db = *settings.tilt;
  SungClip clip;
  if (singers > 1) {
    Ensemble ensemble = choir(singers);
    ensemble.voice = voice;
    clip.samples = sing_ensemble(line, ensemble, static_cast<float>(util::kSampleRate), options);
  } else {
    clip.samples = sing(line, voice, static_cast<float>(util::kSampleRate), options);
  }
  // A volume that is not finite silences the clip, so no NaN or infinity reaches the samples from
  // here.
  const float volume = std::isfinite(settings.volume) ? settings.volume : 0.0f;
  if (volume != 1.0f)
    for (float& s : clip.samples) s *= volume;
  return clip;
}

util::Result<SungClip, SpeechError> sing_note(const VoiceSettings& settings, std::string_view text,
                                              float semitones, float seconds) {
  // The note is neither bound nor gliding, so it begins directly on its pitch.
  Phrase phrase;
  PhraseNote note;
  note.start = 0.0;
  note.frequency = semitones_to_hz(semitones);
  note.text = std::string(text);
  note.length = seconds;
  phrase.notes.push_back(std::move(note));
  return render_phrase(settings.preset, settings, phrase, settings.ensemble);
}

}  // namespace speech
