// Ensembles: several detuned singers singing the same notes.
//
// Singer k gets, from a hash of k, its own pitch offset (± pitch spread cents), onset delay
// (0 .. onset spread seconds), vibrato rate (± vibrato-rate spread, relative) and breath
// (± breath spread), and a formant scale spread evenly from −formant spread to +formant spread over the
// singers. Each singer also draws its own noise, so breath and consonants do not line up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "speech/sing.h"
#include "util/sample_rate.h"

namespace speech {

struct Ensemble {
  Voice voice;                       // the base voice every singer varies
  std::uint32_t singers = 1;         // 0 sings nothing
  float pitch_spread_cents = 14.0f;  // each singer's pitch offset lies within ± this
  float formant_spread = 0.12f;      // added to the formant scale, spread from − to + over the singers
  float onset_spread = 0.03f;        // seconds; each singer starts 0 .. this late
  float vibrato_rate_spread = 0.1f;  // relative: each singer's vibrato rate lies within 5 Hz × (1 ± this)
  float breath_spread = 0.025f;      // each singer's breath lies within ± this of the voice's
};

// A choir of n: voice (1.085, 0.36, 0.135, 0.35), spreads 14 cents, 0.12, 0.03 s, 0.1 and 0.025.
Ensemble choir(std::uint32_t n);

// Sings the notes once per singer with that singer's variations, sums them and normalizes the sum to a
// peak of 0.9. The buffer is as long as the latest singer's (onset delay included).
std::vector<float> sing_ensemble(std::span<const SyllableNote> notes, const Ensemble& ensemble,
                                 float sample_rate = util::kSampleRate, const SingOptions& options = {});

// sing_ensemble with choir(n).
std::vector<float> sing_choir(std::span<const SyllableNote> notes, std::uint32_t n,
                              float sample_rate = util::kSampleRate);

}  // namespace speech
