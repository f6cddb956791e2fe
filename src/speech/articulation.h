// Articulation: what the singer's filters aim for during each phoneme (internal to the singer).
//
// The tables of the notation: vowel and sonorant formant targets, the fricative noise rows and the stop
// burst rows. Consonants take the colour of the vowel they lean on (the next vowel of the syllable,
// else the one before), which is what makes "ba" and "da" differ only in their transitions.
#pragma once

#include <array>
#include <cstdint>

#include "speech/phoneme.h"
#include "speech/resonator.h"

namespace speech::detail {

// The filter targets of one phoneme.
struct Articulation {
  std::array<Formant, 3> formants;  // targets of the three formant resonators (frequencies scaled)
  float voicing = 0.0f;             // level of the glottal source into the formants
  float aspiration = 0.0f;          // level of noise into the formants (the "h")
  float nasal = 0.0f;               // level of the nasal band-pass
  float nasal_centre = 800.0f;      // Hz
  float anti_centre = 0.0f;         // Hz of the nasal anti-resonance (a notch), 0: none
};

// Noise shaping of a fricative: band low..high (gain band_gain) plus a peak (centre, bandwidth, peak_gain).
struct NoiseRow {
  float low, high, peak, peak_bandwidth, band_gain, peak_gain;
};

// A stop's release burst (its transitions come from its place, see onset_formants).
struct StopRow {
  float burst_low;        // high-pass edge of the burst noise, Hz
  float burst_high;       // low-pass edge, Hz
  float burst_peak;       // centre of the burst's peak, Hz
  float burst_bandwidth;  // bandwidth of that peak, Hz
  float gain;
};

// Where a consonant closes the tract, which sets the formant transitions into and out of it.
enum class Place : std::uint8_t { Labial, Alveolar, Velar };

std::array<Formant, 3> vowel_formants(Vowel v, float scale);
Place place_of(Stop s);
// The formants at the instant a closure at `place` opens into (or closes from) the vowel `vowel`
// (scaled): F1 low, F2 on the place's locus line, F3 by place (velars pinch F2 and F3 together).
std::array<Formant, 3> onset_formants(Place place, const std::array<Formant, 3>& vowel, float scale);
// l, r, j and the labial approximant w: sung as glides of the formants, not as held vowels.
bool is_glide(const Phoneme& p);
// "w" is both the voiced partner of "f" and the labial approximant: it glides where it leads into a
// vowel from the start of the syllable or from a consonant ("wan", "kwa"); after a vowel ("@w", "ewri")
// it is the fricative "v". `before` and `after` are the neighbours in the syllable (nullptr: none).
bool glides_here(const Phoneme& p, const Phoneme* before, const Phoneme* after);
// m, n, q: the place of their closure, or nothing for any other phoneme.
bool nasal_place(const Phoneme& p, Place& place);
NoiseRow fricative_row(Fricative f);
StopRow stop_row(Stop s);
bool is_voiced(Fricative f);
bool is_voiced(Stop s);

// The targets of `phoneme`, with `context` the formants of the vowel it leans on (already scaled);
// `glide` says whether a "w" is sung as the approximant (see glides_here) or as the fricative.
Articulation articulate(const Phoneme& phoneme, const std::array<Formant, 3>& context, float scale,
                        bool glide = true);

}  // namespace speech::detail
