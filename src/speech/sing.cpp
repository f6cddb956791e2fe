// The singer's render loop.
//
// Timeline first: every phoneme of every note becomes a segment of samples with its filter targets
// (stops split into closure and release); fricatives and stop bursts become noise events with their
// own filters and envelopes, so overlapping consonants never retune a filter that is sounding.
// Then one pass over the samples: at each segment start the formants begin a 30 ms eased transition
// from wherever they are; levels (voicing, aspiration, nasality, volume) follow one-pole smoothers of
// a few milliseconds, which is what keeps phoneme boundaries free of clicks.
#include "speech/sing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "speech/articulation.h"
#include "speech/denormals.h"
#include "speech/glottal.h"
#include "speech/resonator.h"

namespace speech {

namespace {

using detail::Articulation;

constexpr float kTransitionSeconds = 0.03f;  // formant glide from one phoneme to the next
constexpr float kLevelSeconds = 0.004f;      // time constant of the level smoothers
constexpr int kControlBlock = 16;            // samples between filter retunings
constexpr float kFadeOutSeconds = 0.008f;    // the buffer's last samples fade to zero
constexpr float kMaxNoteSeconds = 60.0f;     // a longer note is sung for this long
constexpr double kMaxLineSeconds = 600.0;    // notes that would start later are not sung at all
constexpr float kOutputGain = 1.5f;
constexpr float kPresenceGain[2] = {0.05f, 0.07f};
constexpr float kPresenceFrequency[2] = {4500.0f, 3400.0f};
constexpr float kPresenceBandwidth[2] = {700.0f, 500.0f};
constexpr float kFricativeLevel = 0.18f;
constexpr float kBurstLevel = 0.6f;
constexpr float kReleaseAspiration = 1.0f;  // noise after the burst of p, t, k
constexpr float kReleaseVoicing = 0.5f;     // voicing after the burst of b, d, g
constexpr float kTiltCorner = 1500.0f;

float finite_or(float x, float fallback) {
  return std::isfinite(x) ? x : fallback;
}

// The glottal source falls by about 6 dB per octave over the formant range, so a band-pass of 0 dB peak
// on a low formant picks up far more energy than on a high one ("i" and "m" would drown "a"). Each
// formant's gain is weighed by its frequency against the neutral "a" formants to keep vowels level.
float level_weight(int formant, float frequency, float scale) {
  const float reference = kStartFormants[formant].frequency * scale;
  return std::clamp(std::pow(frequency / reference, 0.8f), 0.3f, 2.0f);
}

struct Segment {
  std::int64_t begin = 0, end = 0;  // samples, [begin, end)
  int note = 0;
  bool syllable_start = false;
  Articulation target;
};

struct NoiseEvent {
  enum class Shape { Sustained, Burst };
  std::int64_t begin = 0, end = 0;
  Shape shape = Shape::Sustained;
  std::int64_t ramp = 1;  // sustained: raised-cosine ramp length at each end; burst: attack length
  float decay = 1.0f;     // burst: envelope factor per sample after the attack
  float level = 0.0f;
  float band_gain = 0.0f, peak_gain = 0.0f;
  Pass high_pass, low_pass;
  Resonator peak;

  float held = 1.0f;  // burst: the decaying level, advanced one sample per call

  // The envelope at sample n; called once per sample, in order, while the event sounds.
  float envelope(std::int64_t n) {
    const auto k = n - begin;
    if (shape == Shape::Burst) {
      if (k < ramp) return static_cast<float>(k + 1) / static_cast<float>(ramp);
      const float level = held;
      held *= decay;
      return level;
    }
    const auto from_end = end - 1 - n;
    const auto edge = std::min(k, from_end);
    if (edge >= ramp) return 1.0f;
    const float x = static_cast<float>(edge + 1) / static_cast<float>(ramp + 1);
    return 0.5f - 0.5f * std::cos(x * 3.14159265f);
  }
};

struct Note {
  std::int64_t begin = 0, end = 0;
  const SyllableNote* source = nullptr;
};

// The vowel formants a consonant leans on: the next vowel of its syllable, else the previous one,
// else the nearest following vowel of the line, else the nearest before, else the neutral vowel.
std::array<Formant, 3> context_for(std::span<const SyllableNote> notes, std::size_t note, std::size_t index,
                                   float scale) {
  const auto vowel_of = [&](const TimedPhoneme& p) { return static_cast<Vowel>(p.phoneme.index); };
  const auto& ps = notes[note].phonemes;
  for (std::size_t j = index + 1; j < ps.size(); ++j)
    if (ps[j].phoneme.kind == PhonemeKind::Vowel) return detail::vowel_formants(vowel_of(ps[j]), scale);
  for (std::size_t j = index; j-- > 0;)
    if (ps[j].phoneme.kind == PhonemeKind::Vowel) return detail::vowel_formants(vowel_of(ps[j]), scale);
  for (std::size_t k = note + 1; k < notes.size(); ++k)
    for (const auto& p : notes[k].phonemes)
      if (p.phoneme.kind == PhonemeKind::Vowel) return detail::vowel_formants(vowel_of(p), scale);
  for (std::size_t k = note; k-- > 0;)
    for (std::size_t j = notes[k].phonemes.size(); j-- > 0;)
      if (notes[k].phonemes[j].phoneme.kind == PhonemeKind::Vowel)
        return detail::vowel_formants(vowel_of(notes[k].phonemes[j]), scale);
  return detail::vowel_formants(Vowel::Schwa, scale);
}

struct Timeline {
  std::vector<Note> notes;
  std::vector<Segment> segments;
  std::vector<NoiseEvent> events;
  std::int64_t total = 0;
};

Timeline build_timeline(std::span<const SyllableNote> notes, float scale, float rate) {
  Timeline tl;
  double clock = 0.0;
  const auto to_samples = [rate](double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
  };
  const Articulation silence{};

  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SyllableNote& sn = notes[i];
    if (clock >= kMaxLineSeconds) break;  // bounds the buffer whatever the notes say
    const float length = std::clamp(finite_or(sn.length, 0.0f), 0.0f, kMaxNoteSeconds);
    Note note{to_samples(clock), to_samples(clock + length), &sn};
    clock += length;
    tl.notes.push_back(note);
    if (note.end <= note.begin) continue;

    if (sn.phonemes.empty()) {
      Segment rest{note.begin, note.end, static_cast<int>(i), false, silence};
      rest.target.formants = {};
      tl.segments.push_back(rest);
      continue;
    }
    double offset = 0.0;
    for (std::size_t j = 0; j < sn.phonemes.size(); ++j) {
      const TimedPhoneme& tp = sn.phonemes[j];
      const std::int64_t begin = std::min(note.begin + to_samples(offset), note.end);
      offset += std::clamp(finite_or(tp.seconds, 0.0f), 0.0f, kMaxNoteSeconds);
      // The last phoneme runs to the end of the note, whatever the phoneme lengths add up to.
      const std::int64_t end =
          j + 1 == sn.phonemes.size() ? note.end : std::min(note.begin + to_samples(offset), note.end);
      if (end <= begin) continue;
      const auto context = context_for(notes, i, j, scale);
      Segment seg{begin, end, static_cast<int>(i), j == 0, detail::articulate(tp.phoneme, context, scale)};
      const std::int64_t len = end - begin;

      if (tp.phoneme.kind == PhonemeKind::Fricative) {
        const auto f = static_cast<Fricative>(tp.phoneme.index);
        const detail::NoiseRow row = detail::fricative_row(f);
        const std::int64_t ramp =
            std::max<std::int64_t>(1, std::min<std::int64_t>(to_samples(0.015), len * 2 / 5));
        NoiseEvent ev{std::max<std::int64_t>(begin - ramp / 2, 0),
                      end + ramp / 2,
                      NoiseEvent::Shape::Sustained,
                      ramp,
                      1.0f,
                      kFricativeLevel * (detail::is_voiced(f) ? 0.55f : 1.0f),
                      row.band_gain,
                      row.peak_gain,
                      Pass(Pass::Kind::High, row.low, rate),
                      Pass(Pass::Kind::Low, row.high, rate),
                      Resonator({row.peak, row.peak_bandwidth, 1.0f}, rate)};
        tl.events.push_back(ev);
      }
      if (tp.phoneme.kind == PhonemeKind::Stop) {
        const auto s = static_cast<Stop>(tp.phoneme.index);
        const detail::StopRow row = detail::stop_row(s);
        // Closure, then the release: the burst and a short aspirated or voiced onset.
        const std::int64_t release =
            std::max<std::int64_t>(1, std::min<std::int64_t>(to_samples(0.03), len * 3 / 10));
        const std::int64_t burst_at = end - release;
        const std::int64_t attack = std::max<std::int64_t>(1, to_samples(0.0006));
        NoiseEvent ev{burst_at,
                      burst_at + to_samples(0.035),
                      NoiseEvent::Shape::Burst,
                      attack,
                      std::exp(-1.0f / (0.005f * rate)),
                      kBurstLevel * row.gain,
                      1.0f,
                      1.0f,
                      Pass(Pass::Kind::High, row.burst_low, rate),
                      Pass(Pass::Kind::Low, row.burst_high, rate),
                      Resonator({row.burst_peak, row.burst_bandwidth, 1.0f}, rate)};
        tl.events.push_back(ev);
        Segment closure = seg;
        closure.end = burst_at;
        Segment after = seg;
        after.begin = burst_at;
        after.syllable_start = false;
        if (detail::is_voiced(s)) {
          after.target.voicing = kReleaseVoicing;
        } else {
          after.target.aspiration = kReleaseAspiration;
        }
        if (closure.end > closure.begin) tl.segments.push_back(closure);
        tl.segments.push_back(after);
        continue;
      }
      tl.segments.push_back(seg);
    }
  }
  tl.total = tl.notes.empty() ? 0 : tl.notes.back().end;
  for (auto& ev : tl.events) ev.end = std::min(ev.end, tl.total);
  std::stable_sort(tl.events.begin(), tl.events.end(),
                   [](const NoiseEvent& a, const NoiseEvent& b) { return a.begin < b.begin; });
  return tl;
}

float one_pole(float seconds, float rate) {
  return 1.0f - std::exp(-1.0f / std::max(seconds * rate, 1.0f));
}

std::uint32_t xorshift(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

std::vector<float> sing(std::span<const SyllableNote> notes, const Voice& voice, float sample_rate,
                        const SingOptions& options) {
  assert(sample_rate >= kMinSampleRate &&
         "speech::sing: pass a sample rate of at least 2205 Hz (44100 is the engine's)");
  detail::FlushDenormals flush;
  const float rate = sample_rate;
  const float scale = std::clamp(finite_or(voice.formant_scale, 1.0f), 0.25f, 4.0f);

  Timeline tl = build_timeline(notes, scale, rate);
  std::vector<float> out(static_cast<std::size_t>(tl.total), 0.0f);
  if (tl.total == 0) return out;

  GlottalSource source(finite_or(voice.softness, 0.0f), finite_or(voice.breath, 0.0f), rate,
                       options.breath_seed);
  source.set_lfo_phase(options.vibrato_phase);
  const float vibrato =
      std::clamp(finite_or(voice.vibrato, 0.0f), 0.0f, 1.0f) * finite_or(options.vibrato_amount, 0.0f);
  const float lfo_rate = finite_or(options.vibrato_rate, 5.0f);
  std::uint32_t noise = options.noise_seed != 0 ? options.noise_seed : 0x9E3779B9u;

  std::array<Formant, 3> current;
  std::copy(std::begin(kStartFormants), std::end(kStartFormants), current.begin());
  std::array<Formant, 3> from = current, to = current;
  std::array<float, 3> weight = {current[0].gain, current[1].gain, current[2].gain};
  std::array<Resonator, 3> formants = {Resonator(current[0], rate), Resonator(current[1], rate),
                                       Resonator(current[2], rate)};
  float nasal_centre = 800.0f, nasal_from = 800.0f, nasal_to = 800.0f;
  Resonator nasal({nasal_centre, 80.0f, 1.0f}, rate);
  const auto tune_nasal = [&](float centre) {
    // Q = centre/80 (at least 0.1): the bandwidth is 80 Hz.
    nasal.tune({centre, std::min(80.0f, centre / 0.1f), 1.0f});
  };
  tune_nasal(nasal_centre);
  std::array<Resonator, 2> presence = {
      Resonator({kPresenceFrequency[0] * scale, kPresenceBandwidth[0], 1.0f}, rate),
      Resonator({kPresenceFrequency[1] * scale, kPresenceBandwidth[1], 1.0f}, rate)};
  const float tilt_db = finite_or(options.tilt_db, 0.0f);
  const bool tilted = std::abs(tilt_db) > 1e-4f;
  const float tilt_gain = std::pow(10.0f, std::clamp(tilt_db, -24.0f, 24.0f) / 20.0f);
  const float tilt_k = one_pole(1.0f / (2.0f * 3.14159265f * kTiltCorner), rate);
  float tilt_state = 0.0f;

  // Breath spreads the source over the whole spectrum, so less of it lands in the formants: a breathy
  // voice is lifted to sing about as loud as a clear one (consonants are unaffected).
  const float breath_lift = 1.0f / (1.0f - 0.6f * std::clamp(finite_or(voice.breath, 0.0f), 0.0f, 1.0f));
  const float level_k = one_pole(kLevelSeconds, rate);
  const auto transition = std::max<std::int64_t>(1, std::llround(kTransitionSeconds * rate));
  float voicing = 0.0f, aspiration = 0.0f, nasality = 0.0f, gain = 0.0f;
  float pitch = 0.0f;
  bool pitch_set = false;
  std::size_t first_event = 0;

  for (const Segment& seg : tl.segments) {
    const Note& note = tl.notes[static_cast<std::size_t>(seg.note)];
    const SyllableNote& sn = *note.source;
    const bool silent = voicing < 1e-3f && aspiration < 1e-3f && nasality < 1e-3f;
    // After silence, a syllable starts from the neutral "a" formants.
    if (seg.syllable_start && silent) {
      std::copy(std::begin(kStartFormants), std::end(kStartFormants), current.begin());
    }
    const bool has_phoneme = !sn.phonemes.empty();
    from = current;
    to = has_phoneme ? seg.target.formants : current;
    nasal_from = nasal_centre;
    nasal_to = seg.target.nasal > 0.0f ? seg.target.nasal_centre : nasal_centre;
    const float voicing_target = seg.target.voicing, aspiration_target = seg.target.aspiration,
                nasal_target = seg.target.nasal;
    const float glide = sn.glide_seconds >= 0.0f ? sn.glide_seconds : options.glide_seconds;
    const float glide_k = one_pole(std::max(finite_or(glide, 0.02f), 0.0f), rate);
    const double note_span = static_cast<double>(std::max<std::int64_t>(note.end - note.begin, 1));
    const float note_volume = std::max(finite_or(sn.volume, 0.0f), 0.0f);
    float pitch_target = 0.0f, volume_target = 0.0f;

    for (std::int64_t n = seg.begin; n < seg.end; ++n) {
      const std::int64_t k = n - seg.begin;
      if (k % kControlBlock == 0) {
        const float t = std::min(static_cast<float>(k) / static_cast<float>(transition), 1.0f);
        const float s = shape(Curve::Ease, t);
        if (t <= 1.0f && (k <= transition + kControlBlock)) {
          for (int f = 0; f < 3; ++f) {
            current[f].frequency = from[f].frequency + (to[f].frequency - from[f].frequency) * s;
            current[f].bandwidth = from[f].bandwidth + (to[f].bandwidth - from[f].bandwidth) * s;
            current[f].gain = from[f].gain + (to[f].gain - from[f].gain) * s;
            formants[f].tune(current[f]);
            weight[f] = current[f].gain * level_weight(f, current[f].frequency, scale);
          }
          const float centre = nasal_from + (nasal_to - nasal_from) * s;
          if (centre != nasal_centre) {
            nasal_centre = centre;
            tune_nasal(centre);
          }
        }
        const float x = static_cast<float>(static_cast<double>(n - note.begin) / note_span);
        pitch_target = std::max(finite_or(sample_envelope(sn.pitch_envelope, x, sn.pitch), 0.0f), 0.0f);
        volume_target =
            note_volume * std::max(finite_or(sample_envelope(sn.volume_envelope, x, 1.0f), 0.0f), 0.0f);
        if (has_phoneme && (!pitch_set || silent)) {
          pitch = pitch_target;  // no slide in from silence
          pitch_set = true;
        }
      }

      voicing += (voicing_target - voicing) * level_k;
      aspiration += (aspiration_target - aspiration) * level_k;
      nasality += (nasal_target - nasality) * level_k;
      gain += (volume_target - gain) * level_k;
      if (has_phoneme) pitch += (pitch_target - pitch) * glide_k;

      const float glottal = source.next(pitch, vibrato, lfo_rate);
      const float hiss = static_cast<float>(xorshift(noise)) * (2.0f / 4294967296.0f) - 1.0f;
      const float voiced = voicing * glottal;
      const float excitation = voiced + aspiration * hiss;

      float y = weight[0] * formants[0].process(excitation) + weight[1] * formants[1].process(excitation) +
                weight[2] * formants[2].process(excitation);
      y += nasality * nasal.process(voiced);
      y += kPresenceGain[0] * presence[0].process(excitation) +
           kPresenceGain[1] * presence[1].process(excitation);
      y *= breath_lift;
      if (tilted) {
        tilt_state += (y - tilt_state) * tilt_k;
        y = tilt_state + tilt_gain * (y - tilt_state);
      }

      while (first_event < tl.events.size() && tl.events[first_event].end <= n) ++first_event;
      for (std::size_t e = first_event; e < tl.events.size() && tl.events[e].begin <= n; ++e) {
        NoiseEvent& ev = tl.events[e];
        if (n >= ev.end) continue;
        const float band = ev.low_pass.process(ev.high_pass.process(hiss));
        const float peak = ev.peak.process(hiss);
        y += ev.level * ev.envelope(n) * (ev.band_gain * band + ev.peak_gain * peak);
      }
      out[static_cast<std::size_t>(n)] = y * gain * kOutputGain;
    }
  }

  const auto fade = std::min<std::int64_t>(tl.total, std::llround(kFadeOutSeconds * rate));
  for (std::int64_t i = 0; i < fade; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(fade);
    out[static_cast<std::size_t>(tl.total - 1 - i)] *= 0.5f - 0.5f * std::cos(x * 3.14159265f);
  }
  return out;
}

void normalize(std::span<float> buffer) {
  float peak = 0.0f;
  for (float s : buffer) peak = std::max(peak, std::abs(s));
  if (!(peak > 1.19e-7f)) return;
  const float factor = 0.9f / peak;
  for (float& s : buffer) s *= factor;
}

}  // namespace speech
