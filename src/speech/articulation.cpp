#include "speech/articulation.h"

#include <algorithm>
#include <cassert>

namespace speech::detail {

namespace {

// F1, F2, F3 in Hz for an unscaled voice, in the order of Vowel.
constexpr float kVowelTable[9][3] = {
    {800, 1150, 2900},  // a
    {440, 1950, 2600},  // e
    {300, 2300, 3000},  // i
    {470, 780, 2500},   // o
    {300, 850, 2250},   // u
    {500, 1500, 2500},  // @
    {600, 1700, 2500},  // ä
    {450, 1500, 2450},  // ö
    {300, 1750, 2200},  // ü
};

// Bandwidths and gains of the vowel formants: those every syllable starts from.
constexpr float kVowelBandwidth[3] = {80, 90, 120};
constexpr float kVowelGain[3] = {1.0f, 0.9f, 0.5f};

struct SonorantRow {
  float f1, b1, f2, b2, g2, f3, b3, g3, nasal_pole, voicing;  // nasal_pole 0: none
};

constexpr SonorantRow kSonorants[6] = {
    {250, 90, 650, 250, 0.18f, 2200, 350, 0.05f, 1000, 0.65f},    // m
    {250, 100, 1600, 250, 0.15f, 2600, 350, 0.08f, 1800, 0.65f},  // n
    {360, 90, 1300, 150, 0.45f, 2800, 200, 0.2f, 0, 1.0f},        // l
    {350, 100, 1150, 150, 0.5f, 1600, 180, 0.45f, 0, 1.0f},       // r
    {300, 90, 2200, 150, 0.5f, 2900, 200, 0.25f, 0, 1.0f},        // j
    {250, 100, 2000, 300, 0.12f, 2600, 350, 0.08f, 2800, 0.65f},  // q
};

constexpr NoiseRow kFricatives[5] = {
    {4500, 9500, 6500, 1200, 1.2f, 0.7f},    // s (and z)
    {2000, 5500, 2400, 600, 1.4f, 0.8f},     // c
    {600, 4500, 1800, 2500, 0.2f, 0.3f},     // f (and w)
    {1200, 2600, 1800, 500, 1.0f, 0.4f},     // x
    {1000, 7000, 5000, 3500, 0.15f, 0.22f},  // y (and v)
};

constexpr StopRow kStops[6] = {
    {300, 2500, 800, 900, 0.8f},     // p
    {3200, 7000, 4500, 1200, 0.8f},  // t
    {1000, 4500, 1900, 800, 1.2f},   // k
    {300, 2500, 800, 900, 0.8f},     // b
    {3200, 7000, 4500, 1200, 0.8f},  // d
    {1000, 4500, 1900, 800, 1.2f},   // g
};

// Level of the voice bar under the closure of b, d, g (about 35 dB under a vowel) and of the voicing in
// z and v.
constexpr float kVoiceBar = 0.018f;
constexpr float kVoicedFricative = 0.45f;
constexpr float kAspiration = 1.2f;
// The labial approximant w: lips rounded and close, a glide from F2 low into the vowel.
constexpr float kLabialGlide[3] = {300, 850, 2250};
constexpr float kLabialGlideVoicing = 0.8f;

// Locus lines of F2 (onset = slope · vowel F2 + intercept · scale) by place: labials start below the
// vowel's F2, alveolars near 1.8 kHz, velars close to the vowel's F2 (and F3 pinched onto it).
constexpr float kLocusSlope[3] = {0.8f, 0.42f, 0.72f};
constexpr float kLocusIntercept[3] = {120.0f, 1050.0f, 700.0f};
constexpr float kOnsetF1 = 250.0f;
// The anti-resonance of a nasal: the closed mouth behind the closure, deeper for a longer cavity.
constexpr float kNasalAnti[3] = {1000.0f, 1800.0f, 2800.0f};  // m, n, q

// A phoneme's index within its kind, checked: Phoneme is a plain struct that a caller could fill wrongly.
int checked(std::uint8_t index, int count) {
  assert(index < count && "speech: build phonemes with parse_phoneme or the Phoneme factories");
  return std::min<int>(index, count - 1);
}

}  // namespace

std::array<Formant, 3> vowel_formants(Vowel v, float scale) {
  const auto& row = kVowelTable[checked(static_cast<std::uint8_t>(v), 9)];
  std::array<Formant, 3> out;
  for (int i = 0; i < 3; ++i) out[i] = {row[i] * scale, kVowelBandwidth[i], kVowelGain[i]};
  return out;
}

NoiseRow fricative_row(Fricative f) {
  switch (f) {
    case Fricative::Z:
      return kFricatives[0];
    case Fricative::W:
      return kFricatives[2];
    case Fricative::V:
      return kFricatives[4];
    default:
      return kFricatives[checked(static_cast<std::uint8_t>(f), 5)];
  }
}

Place place_of(Stop s) {
  switch (s) {
    case Stop::P:
    case Stop::B:
      return Place::Labial;
    case Stop::T:
    case Stop::D:
      return Place::Alveolar;
    case Stop::K:
    case Stop::G:
      return Place::Velar;
  }
  return Place::Alveolar;
}

std::array<Formant, 3> onset_formants(Place place, const std::array<Formant, 3>& vowel, float scale) {
  const int i = static_cast<int>(place);
  std::array<Formant, 3> f = vowel;
  f[0].frequency = std::min(kOnsetF1 * scale, vowel[0].frequency);
  f[1].frequency = kLocusSlope[i] * vowel[1].frequency + kLocusIntercept[i] * scale;
  switch (place) {
    case Place::Labial:
      f[2].frequency = vowel[2].frequency - 250.0f * scale;
      break;
    case Place::Alveolar:
      f[2].frequency = std::max(vowel[2].frequency, 2700.0f * scale);
      break;
    case Place::Velar:
      f[2].frequency = std::max(f[1].frequency + 400.0f * scale, vowel[2].frequency - 300.0f * scale);
      break;
  }
  return f;
}

bool is_glide(const Phoneme& p) {
  if (p.kind == PhonemeKind::Fricative) return static_cast<Fricative>(p.index) == Fricative::W;
  if (p.kind != PhonemeKind::Sonorant) return false;
  const auto s = static_cast<Sonorant>(p.index);
  return s == Sonorant::L || s == Sonorant::R || s == Sonorant::J;
}

bool glides_here(const Phoneme& p, const Phoneme* before, const Phoneme* after) {
  if (!is_glide(p)) return false;
  if (p.kind != PhonemeKind::Fricative) return true;
  return after && after->kind == PhonemeKind::Vowel && (!before || before->kind != PhonemeKind::Vowel);
}

bool nasal_place(const Phoneme& p, Place& place) {
  if (p.kind != PhonemeKind::Sonorant) return false;
  switch (static_cast<Sonorant>(p.index)) {
    case Sonorant::M:
      place = Place::Labial;
      return true;
    case Sonorant::N:
      place = Place::Alveolar;
      return true;
    case Sonorant::Q:
      place = Place::Velar;
      return true;
    default:
      return false;
  }
}

StopRow stop_row(Stop s) {
  return kStops[static_cast<int>(s)];
}

bool is_voiced(Fricative f) {
  return f == Fricative::Z || f == Fricative::W || f == Fricative::V;
}
bool is_voiced(Stop s) {
  return s == Stop::B || s == Stop::D || s == Stop::G;
}

Articulation articulate(const Phoneme& phoneme, const std::array<Formant, 3>& context, float scale,
                        bool glide) {
  Articulation a;
  a.formants = context;
  switch (phoneme.kind) {
    case PhonemeKind::Vowel:
      a.formants = vowel_formants(static_cast<Vowel>(phoneme.index), scale);
      a.voicing = 1.0f;
      break;
    case PhonemeKind::Sonorant: {
      const SonorantRow& r = kSonorants[checked(phoneme.index, 6)];
      a.formants = {Formant{r.f1 * scale, r.b1, 1.0f}, Formant{r.f2 * scale, r.b2, r.g2},
                    Formant{r.f3 * scale, r.b3, r.g3}};
      a.voicing = r.voicing;
      if (r.nasal_pole > 0.0f) {
        a.nasal = 1.0f;
        a.nasal_centre = std::min(r.nasal_pole * scale, 800.0f);
        a.anti_centre = kNasalAnti[phoneme.index == static_cast<std::uint8_t>(Sonorant::M)   ? 0
                                   : phoneme.index == static_cast<std::uint8_t>(Sonorant::N) ? 1
                                                                                             : 2] *
                        scale;
      }
      break;
    }
    case PhonemeKind::Fricative: {
      const auto f = static_cast<Fricative>(phoneme.index);
      if (f == Fricative::W && glide) {  // a glide: voiced, its own formants, a little friction on top
        for (int i = 0; i < 3; ++i) a.formants[i].frequency = kLabialGlide[i] * scale;
        a.voicing = kLabialGlideVoicing;
        break;
      }
      // The constriction lowers F1; F2 and F3 keep the colour of the neighbouring vowel.
      a.formants[0].frequency = std::min(a.formants[0].frequency, 300.0f * scale);
      a.voicing = is_voiced(f) ? kVoicedFricative : 0.0f;
      break;
    }
    case PhonemeKind::Stop: {
      const auto s = static_cast<Stop>(phoneme.index);
      a.formants = onset_formants(place_of(s), context, scale);
      a.voicing = is_voiced(s) ? kVoiceBar : 0.0f;
      break;
    }
    case PhonemeKind::Aspiration:
      a.aspiration = kAspiration;
      break;
  }
  return a;
}

}  // namespace speech::detail
