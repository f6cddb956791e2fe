// The singer's render loop.
//
// Timeline first: every phoneme of every note becomes one or more segments of samples, each with its
// filter targets, how fast the formants move to them and how fast the levels follow. Stops become a
// closure and a release; a vowel before a stop or nasal ends with a short approach to the consonant's
// place; glides (l, r, j, w) move the formants through their targets rather than holding them.
// Fricatives and stop bursts become noise events with their own filters and envelopes, so overlapping
// consonants never retune a filter that is sounding.
// Then one pass over the samples: at each segment start the formants begin an eased transition from
// wherever they are; levels (voicing, aspiration, nasality, volume) follow one-pole smoothers of a few
// milliseconds, which is what keeps phoneme boundaries free of clicks.
#include "speech/sing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "speech/articulation.h"
#include "speech/glottal.h"
#include "speech/resonator.h"
#include "util/denormals.h"
#include "util/random.h"

namespace speech {

namespace {

using detail::Articulation;

constexpr float kTransitionSeconds = 0.03f;      // formant glide from one phoneme to the next
constexpr float kReleaseTransition = 0.06f;      // formants from a stop's or glide's onset into the vowel
constexpr float kGlideOutTransition = 0.06f;     // ... from a glide (l, r, j, w) into the vowel
constexpr float kApproachSeconds = 0.035f;       // the end of a vowel moving towards a stop or nasal
constexpr float kLevelSeconds = 0.004f;          // time constant of the level smoothers
constexpr float kClosureLevelSeconds = 0.0012f;  // ... into a stop's closure: the sound stops at once
constexpr float kPitchSeconds = 0.002f;          // smoothing of pitch changes within a note
constexpr int kControlBlock = 16;                // samples between filter retunings
constexpr float kFadeOutSeconds = 0.008f;        // the buffer's last samples fade to zero
constexpr float kMaxNoteSeconds = 60.0f;         // a longer note is sung for this long
constexpr double kMaxLineSeconds = 600.0;        // notes that would start later are not sung at all
constexpr float kOutputGain = 0.6f;  // the articulated ghost sings about as loud as the whispered one did
constexpr float kPresenceGain[2] = {0.05f, 0.07f};
constexpr float kPresenceFrequency[2] = {4500.0f, 3400.0f};
constexpr float kPresenceBandwidth[2] = {700.0f, 500.0f};
constexpr float kFricativeLevel = 0.5f;
constexpr float kGlideFriction = 0.25f;  // the faint friction of w, relative to a fricative
constexpr float kBurstLevel = 0.9f;
constexpr float kVoiceBar = 0.018f;          // the voice under the closure of b, d, g (-35 dB)
constexpr float kApertureSeconds = 0.001f;   // how fast a closure shuts and opens
constexpr float kF1OverPitch = 1.7f;         // the first formant stays this far above the note
constexpr float kF1OverPitchSteady = 1.35f;  // ... or this far, when it hardly moves within the note
constexpr float kSteadyF1 = 1.35f;           // F1 targets within this ratio of each other: it hardly moves
constexpr float kF1FloorAtMost = 700.0f;    // ... up to this (× formant scale): high notes keep their vowels
constexpr float kAspirationF1 = 0.15f;      // share of the aspiration noise through the first formant
constexpr float kReleaseAspiration = 0.8f;  // noise through the formants after the burst of p, t, k
constexpr float kReleaseVoicing = 0.5f;     // voicing after the burst of b, d, g
// A syllable's first p, t or k is aspirated: the voice sets in this late into the vowel (at most
// kVoiceOnsetShare of it), while the formants already move through the noise.
constexpr float kVoiceOnsetSeconds = 0.04f;
constexpr float kVoiceOnsetShare = 0.4f;
// A stop that opens a note after silence has no vowel before it to cut off: its closure is short, and
// the rest of its time goes to the burst and what follows it (percent of the stop's length).
constexpr int kClosureFromSilence = 25;
constexpr int kVoicedClosureFromSilence = 40;
// A diphthong holds its first vowel for this share of its time, then glides over this share of the
// second: the glide is heard as one vowel moving, not as two vowels side by side.
constexpr float kDiphthongHold = 0.7f;
constexpr float kDiphthongGlide = 0.7f;
// On a high note the first formant is held well above the pitch (see kF1OverPitch); it is widened to
// this share of that floor, so it does not ring on the one low harmonic it sits by.
constexpr float kF1WidthOverFloor = 0.5f;
constexpr float kAntiBandwidth = 250.0f;    // Hz, width of the nasal anti-resonance
constexpr float kNasalMurmur = 0.2f;        // the nasal pole's share: sound through the nose is faint
constexpr float kLarynxReference = 110.0f;  // Hz: at and below this pitch the tract has its own length
constexpr float kLarynxExponent = 0.25f;    // formants rise as pitch^this above it (14 % an octave)
constexpr float kLarynxMax = 1.25f;
constexpr float kTractGain = 0.1f;  // the cascade's level against the side-by-side formants
constexpr float kWeakestTractGain = 0.05f;
constexpr float kSharpestTract = 30.0f;  // highest Q of a formant in the cascade  // a formant's gain as it
                                         // widens its bandwidth in the cascade
constexpr float kTiltCorner = 1500.0f;
constexpr float kSoftnessShelf = 3.0f;  // the source's highs are lifted by 1 + this × softness
constexpr float kShelfCorner = 500.0f;  // Hz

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
  std::int64_t transition = 1;  // samples the formants take to reach the target
  float level_seconds = kLevelSeconds;
  float aperture = 1.0f;  // how open the mouth is: a stop's closure shuts it (and stops the ringing)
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
  float f1_low = 0.0f, f1_high = 0.0f;  // the range of the first formant's voiced targets, Hz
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

// Where the consonant after a vowel closes, when it is a stop or a nasal.
bool closes_at(const Phoneme& p, detail::Place& place) {
  if (p.kind == PhonemeKind::Stop) {
    place = detail::place_of(static_cast<Stop>(p.index));
    return true;
  }
  return detail::nasal_place(p, place);
}

struct Timeline {
  std::vector<Note> notes;
  std::vector<Segment> segments;
  std::vector<NoiseEvent> events;
  std::int64_t total = 0;
};

// The tract a note is sung with: the larynx rises with the pitch and shortens the tract, so the
// formants of a high note sit higher than those of a low one (by about 9 % an octave above 110 Hz,
// at most 20 %). Without it a voice sung an octave above its speaking pitch keeps the formants of a
// long tract, and its vowels are heard as their darker neighbours.
float larynx_scale(float scale, float pitch) {
  const float rise =
      std::pow(std::max(finite_or(pitch, 0.0f), kLarynxReference) / kLarynxReference, kLarynxExponent);
  return scale * std::min(rise, kLarynxMax);
}

Timeline build_timeline(std::span<const SyllableNote> notes, float voice_scale, float rate) {
  Timeline tl;
  double clock = 0.0;
  const auto to_samples = [rate](double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
  };
  const Articulation silence{};
  const auto sustained_noise = [&](const detail::NoiseRow& row, std::int64_t begin, std::int64_t end,
                                   float level) {
    const std::int64_t ramp =
        std::max<std::int64_t>(1, std::min<std::int64_t>(to_samples(0.012), (end - begin) * 2 / 5));
    tl.events.push_back(NoiseEvent{
        std::max<std::int64_t>(begin - ramp / 2, 0), end + ramp / 2, NoiseEvent::Shape::Sustained, ramp, 1.0f,
        level, row.band_gain, row.peak_gain, Pass(Pass::Kind::High, row.low, rate),
        Pass(Pass::Kind::Low, row.high, rate), Resonator({row.peak, row.peak_bandwidth, 1.0f}, rate)});
  };

  for (std::size_t i = 0; i < notes.size(); ++i) {
    const SyllableNote& sn = notes[i];
    const float scale = larynx_scale(voice_scale, sn.pitch);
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
    const auto& ps = sn.phonemes;
    double offset = 0.0;
    std::int64_t diphthong_end = -1;  // where a diphthong's first vowel was cut short
    for (std::size_t j = 0; j < ps.size(); ++j) {
      const TimedPhoneme& tp = ps[j];
      const Phoneme* before = j > 0 ? &ps[j - 1].phoneme : nullptr;
      const Phoneme* after = j + 1 < ps.size() ? &ps[j + 1].phoneme : nullptr;
      const std::int64_t begin =
          diphthong_end >= 0 ? diphthong_end : std::min(note.begin + to_samples(offset), note.end);
      diphthong_end = -1;
      offset += std::clamp(finite_or(tp.seconds, 0.0f), 0.0f, kMaxNoteSeconds);
      // The last phoneme runs to the end of the note, whatever the phoneme lengths add up to.
      std::int64_t end = j + 1 == ps.size() ? note.end : std::min(note.begin + to_samples(offset), note.end);
      // A diphthong leaves its first vowel early: the glide to the second takes the middle of it.
      if (tp.phoneme.kind == PhonemeKind::Vowel && after && after->kind == PhonemeKind::Vowel &&
          end > begin) {
        end = begin + static_cast<std::int64_t>(static_cast<float>(end - begin) * kDiphthongHold);
        diphthong_end = end;
      }
      if (end <= begin) continue;
      const auto context = context_for(notes, i, j, scale);
      const bool glide = detail::glides_here(tp.phoneme, before, after);
      const std::int64_t len = end - begin;
      Segment seg{begin,
                  end,
                  static_cast<int>(i),
                  j == 0,
                  detail::articulate(tp.phoneme, context, scale, glide),
                  to_samples(kTransitionSeconds),
                  kLevelSeconds};
      const auto kind = tp.phoneme.kind;

      if (kind == PhonemeKind::Vowel) {
        // Out of a stop, a nasal or a glide the formants move from the consonant's onset into the
        // vowel; out of another vowel (a diphthong) they glide over most of this one.
        if (before && before->kind == PhonemeKind::Vowel) {
          seg.transition =
              std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<float>(len) * kDiphthongGlide), 1);
        } else if (before &&
                   detail::glides_here(*before, j > 1 ? &ps[j - 2].phoneme : nullptr, &tp.phoneme)) {
          seg.transition = std::min(to_samples(kGlideOutTransition), len * 7 / 10);
        } else if (before && (before->kind == PhonemeKind::Stop || before->kind == PhonemeKind::Sonorant)) {
          seg.transition = std::min(to_samples(kReleaseTransition), len * 7 / 10);
        }
        // After the burst of a syllable's first p, t or k the voice sets in late: the vowel begins in
        // the aspiration, its formants already moving.
        if (j == 1 && before->kind == PhonemeKind::Stop &&
            !detail::is_voiced(static_cast<Stop>(before->index))) {
          const std::int64_t asp =
              std::min(to_samples(kVoiceOnsetSeconds),
                       static_cast<std::int64_t>(static_cast<float>(len) * kVoiceOnsetShare));
          if (asp > 0) {
            Segment aspirated = seg;
            aspirated.end = seg.begin + asp;
            aspirated.target.voicing = 0.0f;
            aspirated.target.aspiration = kReleaseAspiration;
            tl.segments.push_back(aspirated);
            seg.begin = aspirated.end;
            seg.syllable_start = false;
            seg.transition = std::max<std::int64_t>(seg.transition - asp, 1);
          }
        }
        detail::Place place;
        if (after && closes_at(*after, place)) {
          // The end of the vowel moves towards where the next consonant closes.
          const std::int64_t approach = std::min(to_samples(kApproachSeconds), len * 35 / 100);
          Segment tail = seg;
          tail.begin = end - approach;
          tail.syllable_start = false;
          tail.target.formants = detail::onset_formants(place, seg.target.formants, scale);
          tail.target.formants[0] = seg.target.formants[0];  // F1 holds: the pitch stays clean
          tail.transition = approach;
          seg.end = tail.begin;
          if (seg.end > seg.begin) tl.segments.push_back(seg);
          tl.segments.push_back(tail);
          continue;
        }
      } else if (glide) {
        // A glide moves through its target: into it over its whole length after a vowel, quickly when
        // it opens the syllable (the vowel after it then glides out of it).
        seg.transition =
            before && before->kind == PhonemeKind::Vowel ? len : std::max<std::int64_t>(len / 2, 1);
        if (kind == PhonemeKind::Fricative)
          sustained_noise(detail::fricative_row(static_cast<Fricative>(tp.phoneme.index)), begin, end,
                          kFricativeLevel * kGlideFriction);
      } else if (kind == PhonemeKind::Sonorant) {
        seg.transition = std::min(to_samples(0.015), std::max<std::int64_t>(len / 2, 1));
      } else if (kind == PhonemeKind::Fricative) {
        const auto f = static_cast<Fricative>(tp.phoneme.index);
        sustained_noise(detail::fricative_row(f), begin, end,
                        kFricativeLevel * (detail::is_voiced(f) ? 0.55f : 1.0f));
      } else if (kind == PhonemeKind::Stop) {
        const auto st = static_cast<Stop>(tp.phoneme.index);
        const bool voiced = detail::is_voiced(st);
        const detail::StopRow row = detail::stop_row(st);
        const auto place = detail::place_of(st);
        // Closure, then the release: the burst and a short aspirated (p, t, k) or voiced (b, d, g)
        // onset. A stop that ends its syllable releases late, into what follows; a sung final p, t or k
        // is released as clearly as an initial one ("back", "take it").
        const bool final_stop = after == nullptr;
        const bool from_silence = j == 0 && (i == 0 || notes[i - 1].phonemes.empty());
        int closure_percent = voiced ? 70 : 55;
        if (from_silence) closure_percent = voiced ? kVoicedClosureFromSilence : kClosureFromSilence;
        if (final_stop) closure_percent = 78;
        const std::int64_t burst_at = begin + std::max<std::int64_t>(1, len * closure_percent / 100);
        // The burst's colour: flat and low for the lips, high for the tongue tip, a compact peak at the
        // vowel's F2 region for the back of the tongue.
        float peak = row.burst_peak, low = row.burst_low, high = row.burst_high;
        float decay_seconds = 0.004f;
        if (place == detail::Place::Velar) {
          peak = std::clamp(seg.target.formants[1].frequency * 1.1f, 1300.0f * scale, 3200.0f * scale);
          low = peak * 0.6f;
          high = peak * 1.8f;
          decay_seconds = 0.008f;
        } else if (place == detail::Place::Alveolar) {
          decay_seconds = 0.006f;
        }
        const std::int64_t attack = std::max<std::int64_t>(1, to_samples(0.0005));
        tl.events.push_back(NoiseEvent{
            burst_at, burst_at + to_samples(decay_seconds * 6.0f), NoiseEvent::Shape::Burst, attack,
            std::exp(-1.0f / (decay_seconds * rate)), kBurstLevel * row.gain * (voiced ? 0.6f : 1.0f), 1.0f,
            1.0f, Pass(Pass::Kind::High, low, rate), Pass(Pass::Kind::Low, high, rate),
            Resonator({peak, row.burst_bandwidth, 1.0f}, rate)});
        Segment closure = seg;
        closure.end = burst_at;
        closure.level_seconds = kClosureLevelSeconds;
        // The closed mouth silences the voice at once, resonances included; b, d, g keep a voice bar.
        closure.aperture = voiced ? kVoiceBar : 0.0f;
        closure.target.voicing = voiced ? 1.0f : 0.0f;
        closure.transition = std::max<std::int64_t>(closure.end - closure.begin, 1);
        Segment release = seg;
        release.begin = burst_at;
        release.syllable_start = false;
        release.transition = 1;
        if (voiced) {
          release.target.voicing = kReleaseVoicing;
        } else {
          release.target.aspiration = kReleaseAspiration;
        }
        if (closure.end > closure.begin) tl.segments.push_back(closure);
        if (release.end > release.begin) tl.segments.push_back(release);
        continue;
      }
      tl.segments.push_back(seg);
    }
  }
  for (const Segment& seg : tl.segments) {
    if (seg.target.voicing <= 0.0f || seg.aperture < 1.0f) continue;
    Note& note = tl.notes[static_cast<std::size_t>(seg.note)];
    const float f1 = seg.target.formants[0].frequency;
    note.f1_low = note.f1_high > 0.0f ? std::min(note.f1_low, f1) : f1;
    note.f1_high = std::max(note.f1_high, f1);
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

}  // namespace

std::vector<float> sing(std::span<const SyllableNote> notes, const Voice& voice, float sample_rate,
                        const SingOptions& options) {
  assert(sample_rate >= kMinSampleRate &&
         "speech::sing: pass a sample rate of at least 2205 Hz (44100 is the engine's)");
  util::ScopedFlushDenormals flush;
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
  const float vibrato_delay = std::max(finite_or(options.vibrato_delay, 0.0f), 0.0f);
  const float vibrato_fade = std::max(vibrato_delay, 0.05f);
  std::uint32_t noise = options.noise_seed != 0 ? options.noise_seed : 0x9E3779B9u;

  std::array<Formant, 3> current;
  std::copy(std::begin(kStartFormants), std::end(kStartFormants), current.begin());
  std::array<Formant, 3> from = current, to = current;
  std::array<float, 3> weight = {current[0].gain, current[1].gain, current[2].gain};
  // The voice goes through the formants in series (the tract), the aspiration through them side by side
  // (as through an open glottis, where they do not shape one another).
  std::array<Resonator, 3> formants = {Resonator(current[0], rate), Resonator(current[1], rate),
                                       Resonator(current[2], rate)};
  // A small tract's formants ring higher and sharper: its level is held back to that of a man's.
  const float tract_gain = kTractGain / std::max(1.0f, scale - 0.5f);
  std::array<TractResonator, 5> tract = {
      TractResonator(current[0], rate), TractResonator(current[1], rate), TractResonator(current[2], rate),
      TractResonator({kPresenceFrequency[1] * scale, kPresenceBandwidth[1], 1.0f}, rate),
      TractResonator({kPresenceFrequency[0] * scale, kPresenceBandwidth[0], 1.0f}, rate)};
  // Singers keep the first formant above the note ("formant tuning"): a first formant that sinks to the
  // fundamental would swallow it and, gliding across it, bend the heard pitch.
  float f1_floor = 0.0f;
  const auto retune = [&] {
    for (int f = 0; f < 3; ++f) {
      Formant tuned = current[f];
      if (f == 0) tuned.frequency = std::max(tuned.frequency, f1_floor);
      formants[f].tune(tuned);
      weight[f] = current[f].gain * level_weight(f, current[f].frequency, scale);
      // In the cascade a weak formant is a wide one: its peak falls with its gain. A smaller tract has
      // wider formants, and none is sharper than kSharpestTract (formants far up would ring).
      tuned.bandwidth =
          std::max(tuned.bandwidth * std::max(scale, 1.0f) / std::max(tuned.gain, kWeakestTractGain),
                   tuned.frequency / kSharpestTract);
      if (f == 0) tuned.bandwidth = std::max(tuned.bandwidth, kF1WidthOverFloor * f1_floor);
      tract[f].tune(tuned);
    }
  };
  float nasal_centre = 800.0f, nasal_from = 800.0f, nasal_to = 800.0f;
  Resonator nasal({nasal_centre, 80.0f, 1.0f}, rate);
  const auto tune_nasal = [&](float centre) {
    // Q = centre/80 (at least 0.1): the bandwidth is 80 Hz.
    nasal.tune({centre, std::min(80.0f, centre / 0.1f), 1.0f});
  };
  tune_nasal(nasal_centre);
  // The nasal anti-resonance: the band around the closed mouth's resonance is taken out of the voice
  // (y − band-pass(y) is a notch), as deep as the voice is nasal.
  float anti_centre = 1000.0f;
  Resonator anti({anti_centre, kAntiBandwidth, 1.0f}, rate);
  std::array<Resonator, 2> presence = {
      Resonator({kPresenceFrequency[0] * scale, kPresenceBandwidth[0], 1.0f}, rate),
      Resonator({kPresenceFrequency[1] * scale, kPresenceBandwidth[1], 1.0f}, rate)};
  const float tilt_db = finite_or(options.tilt_db, 0.0f);
  const bool tilted = std::abs(tilt_db) > 1e-4f;
  const float tilt_gain = std::pow(10.0f, std::clamp(tilt_db, -24.0f, 24.0f) / 20.0f);
  const float tilt_k = one_pole(1.0f / (2.0f * 3.14159265f * kTiltCorner), rate);
  float tilt_state = 0.0f;

  // Breath spreads part of the source over the whole spectrum, so less of it lands in the formants: a
  // breathy voice is lifted to sing about as loud as a clear one (consonants are unaffected).
  const float breath_lift =
      1.0f / (1.0f - GlottalSource::kBreathDuck * std::clamp(finite_or(voice.breath, 0.0f), 0.0f, 1.0f));
  // A soft pulse is dark: its upper harmonics, which carry F2 and F3, fall away. A shelf above F1's
  // range gives them back in proportion to the softness, so even the softest voice keeps its vowels
  // and its consonant transitions clear.
  const float shelf_gain = 1.0f + kSoftnessShelf * std::clamp(finite_or(voice.softness, 0.0f), 0.0f, 1.0f);
  const float shelf_k = one_pole(1.0f / (2.0f * 3.14159265f * kShelfCorner), rate);
  float shelf_state = 0.0f;
  const float pitch_k = one_pole(kPitchSeconds, rate);
  const float gain_k = one_pole(kLevelSeconds, rate);
  const float aperture_k = one_pole(kApertureSeconds, rate);
  float aperture = 1.0f;
  float voicing = 0.0f, aspiration = 0.0f, nasality = 0.0f, gain = 0.0f;
  float pitch = 0.0f;
  std::size_t first_event = 0;
  int pitched_note = -1;  // the note whose pitch the voice is on

  for (const Segment& seg : tl.segments) {
    const Note& note = tl.notes[static_cast<std::size_t>(seg.note)];
    const SyllableNote& sn = *note.source;
    const bool silent = voicing < 1e-3f && aspiration < 1e-3f && nasality < 1e-3f;
    const bool has_phoneme = !sn.phonemes.empty();
    if (has_phoneme) {
      // A first formant that stays put may sit close above the note, low enough for "i", "u" and the
      // nasals; one that moves is kept further off, where its glide does not bend the pitch.
      const bool steady = note.f1_high <= kSteadyF1 * note.f1_low;
      f1_floor =
          std::min((steady ? kF1OverPitchSteady : kF1OverPitch) *
                       std::max(finite_or(sample_envelope(sn.pitch_envelope, 0.0f, sn.pitch), 0.0f), 0.0f),
                   kF1FloorAtMost * scale);
    }
    // After silence a syllable starts on its first phoneme's formants: nothing is heard gliding there.
    if (seg.syllable_start && silent && has_phoneme) {
      current = seg.target.formants;
      retune();
    }
    from = current;
    to = has_phoneme ? seg.target.formants : current;
    nasal_from = nasal_centre;
    nasal_to = seg.target.nasal > 0.0f ? seg.target.nasal_centre : nasal_centre;
    if (seg.target.anti_centre > 0.0f && seg.target.anti_centre != anti_centre) {
      anti_centre = seg.target.anti_centre;
      anti.tune({anti_centre, kAntiBandwidth, 1.0f});
    }
    const float voicing_target = seg.target.voicing, aspiration_target = seg.target.aspiration,
                nasal_target = seg.target.nasal;
    const float level_k = one_pole(seg.level_seconds, rate);
    const float aperture_target = seg.aperture;
    const std::int64_t transition = std::max<std::int64_t>(seg.transition, 1);
    // A note starts on its pitch unless it asks to slide into it (a tied note), and never slides in
    // from silence.
    const float glide = sn.glide_seconds >= 0.0f ? sn.glide_seconds : options.glide_seconds;
    const float glide_seconds = std::max(finite_or(glide, 0.0f), 0.0f);
    const bool new_note = has_phoneme && pitched_note != seg.note;
    const bool jump = new_note && (glide_seconds <= 0.0f || silent || pitched_note < 0);
    const float note_k = glide_seconds > 0.0f && !jump ? one_pole(glide_seconds, rate) : pitch_k;
    if (has_phoneme) pitched_note = seg.note;
    const double note_span = static_cast<double>(std::max<std::int64_t>(note.end - note.begin, 1));
    const float note_volume = std::max(finite_or(sn.volume, 0.0f), 0.0f);
    float pitch_target = 0.0f, volume_target = 0.0f, vibrato_now = 0.0f;

    for (std::int64_t n = seg.begin; n < seg.end; ++n) {
      const std::int64_t k = n - seg.begin;
      if (k % kControlBlock == 0) {
        if (k <= transition + kControlBlock) {
          const float t = std::min(static_cast<float>(k) / static_cast<float>(transition), 1.0f);
          const float s = shape(Curve::Ease, t);
          for (int f = 0; f < 3; ++f) {
            current[f].frequency = from[f].frequency + (to[f].frequency - from[f].frequency) * s;
            current[f].bandwidth = from[f].bandwidth + (to[f].bandwidth - from[f].bandwidth) * s;
            current[f].gain = from[f].gain + (to[f].gain - from[f].gain) * s;
          }
          retune();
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
        if (jump && k == 0) pitch = pitch_target;
        // Vibrato fades in after the delay, so short notes are sung straight on their pitch.
        const float into = static_cast<float>(n - note.begin) / rate - vibrato_delay;
        vibrato_now = into <= 0.0f ? 0.0f : vibrato * std::min(into / vibrato_fade, 1.0f);
      }

      voicing += (voicing_target - voicing) * level_k;
      aspiration += (aspiration_target - aspiration) * level_k;
      nasality += (nasal_target - nasality) * level_k;
      gain += (volume_target - gain) * gain_k;
      if (has_phoneme) pitch += (pitch_target - pitch) * note_k;

      const float glottal = source.next(pitch, vibrato_now, lfo_rate);
      // The breath is high-passed above the shelf's corner: the shelf lifts it whole.
      const float breath = voicing * shelf_gain * source.last_breath();
      float pulse = glottal - source.last_breath();
      shelf_state += (pulse - shelf_state) * shelf_k;
      pulse = shelf_state + shelf_gain * (pulse - shelf_state);
      const float hiss = static_cast<float>(util::xorshift32(noise)) * (2.0f / 4294967296.0f) - 1.0f;
      const float voiced = voicing * pulse;
      float v = voiced;
      for (auto& r : tract) v = r.process(v);
      const float breath_noise = aspiration * hiss;
      const float side = breath + breath_noise;
      float y = tract_gain * v + weight[0] * formants[0].process(breath + kAspirationF1 * breath_noise) +
                weight[1] * formants[1].process(side) + weight[2] * formants[2].process(side);
      y += kNasalMurmur * nasality * nasal.process(voiced);
      y -= std::min(nasality, 1.0f) * anti.process(y);
      y += kPresenceGain[0] * presence[0].process(side) + kPresenceGain[1] * presence[1].process(side);
      y *= breath_lift;
      aperture += (aperture_target - aperture) * aperture_k;
      y *= aperture;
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
