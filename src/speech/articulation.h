// Articulation: what the singer's filters aim for during each phoneme (internal to the singer).
//
// The tables of the notation: vowel and sonorant formant targets, the fricative noise rows and the stop
// burst rows. Consonants take the colour of the vowel they lean on (the next vowel of the syllable,
// else the one before), which is what makes "ba" and "da" differ only in their transitions.
#pragma once

#include <array>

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
};

// Noise shaping of a fricative: band low..high (gain band_gain) plus a peak (centre, bandwidth, peak_gain).
struct NoiseRow {
  float low, high, peak, peak_bandwidth, band_gain, peak_gain;
};

// A stop: the F2 locus its transitions start from and the shape of its release burst.
struct StopRow {
  float locus;            // Hz (times the formant scale)
  float burst_low;        // high-pass edge of the burst noise, Hz
  float burst_high;       // low-pass edge, Hz
  float burst_peak;       // centre of the burst's peak, Hz
  float burst_bandwidth;  // bandwidth of that peak, Hz
  float gain;
};

std::array<Formant, 3> vowel_formants(Vowel v, float scale);
NoiseRow fricative_row(Fricative f);
StopRow stop_row(Stop s);
bool is_voiced(Fricative f);
bool is_voiced(Stop s);

// The targets of `phoneme`, with `context` the formants of the vowel it leans on (already scaled).
Articulation articulate(const Phoneme& phoneme, const std::array<Formant, 3>& context, float scale);

}  // namespace speech::detail
