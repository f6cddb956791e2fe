#include "speech/syllable.h"

#include <algorithm>

namespace speech {

namespace {

// Share of a note that the consonants may take before they are shortened below their natural lengths,
// and the share they may take at most when even their shortest lengths do not fit.
constexpr float kConsonantShare = 0.45f;
constexpr float kConsonantShareAtMost = 0.75f;

}  // namespace

util::Result<SyllableNote, SpeechError> syllable(std::string_view text, float pitch, float length) {
  auto parsed = parse_phonemes(text);
  if (!parsed) return util::fail(parsed.error());
  const std::vector<Phoneme>& phonemes = *parsed;

  SyllableNote note;
  note.pitch = pitch;
  length = length > 0.0f ? length : 0.0f;  // negative and NaN lengths sing nothing
  note.length = length;

  // Vowels sustain; a syllable without a vowel sustains its sonorants.
  const bool has_vowel = std::any_of(phonemes.begin(), phonemes.end(),
                                     [](const Phoneme& p) { return p.kind == PhonemeKind::Vowel; });
  const PhonemeKind sustaining = has_vowel ? PhonemeKind::Vowel : PhonemeKind::Sonorant;
  int sustain_count = 0;
  float natural_sum = 0.0f, fixed_sum = 0.0f, shortest_sum = 0.0f;
  for (const auto& p : phonemes) {
    natural_sum += natural_length(p.kind);
    if (p.kind == sustaining) {
      ++sustain_count;
    } else {
      fixed_sum += fixed_length(p.kind);
      shortest_sum += shortest_length(p.kind);
    }
  }

  note.phonemes.reserve(phonemes.size());
  if (sustain_count == 0) {
    // Nothing sustains (fricatives, stops): every phoneme in proportion to its natural length.
    const float scale = natural_sum > 0.0f ? length / natural_sum : 0.0f;
    for (const auto& p : phonemes) note.phonemes.push_back({p, natural_length(p.kind) * scale});
    return note;
  }

  // The consonants take their natural lengths while that leaves the vowels most of the note. On a fast
  // note they shorten together, each no shorter than its shortest length; when even those do not fit,
  // they keep their shortest lengths' proportions within a capped share. The vowels take the rest.
  const auto consonant = [&](const Phoneme& p, float s) {
    return std::max(shortest_length(p.kind), fixed_length(p.kind) * s);
  };
  const float budget = std::min(fixed_sum, kConsonantShare * length);
  std::vector<float> out(phonemes.size(), 0.0f);
  if (fixed_sum <= budget) {
    for (std::size_t i = 0; i < phonemes.size(); ++i)
      if (phonemes[i].kind != sustaining) out[i] = fixed_length(phonemes[i].kind);
  } else if (shortest_sum <= budget) {
    float lo = 0.0f, hi = 1.0f;  // the sum of consonant(p, s) grows with s: bisect for the budget
    for (int step = 0; step < 40; ++step) {
      const float mid = 0.5f * (lo + hi);
      float sum = 0.0f;
      for (const auto& p : phonemes)
        if (p.kind != sustaining) sum += consonant(p, mid);
      (sum > budget ? hi : lo) = mid;
    }
    for (std::size_t i = 0; i < phonemes.size(); ++i)
      if (phonemes[i].kind != sustaining) out[i] = consonant(phonemes[i], lo);
  } else {
    const float share = std::min(shortest_sum, kConsonantShareAtMost * length) / shortest_sum;
    for (std::size_t i = 0; i < phonemes.size(); ++i)
      if (phonemes[i].kind != sustaining) out[i] = shortest_length(phonemes[i].kind) * share;
  }
  float consonants = 0.0f;
  for (std::size_t i = 0; i < phonemes.size(); ++i)
    if (phonemes[i].kind != sustaining) consonants += out[i];
  const float vowel = std::max(length - consonants, 0.0f) / static_cast<float>(sustain_count);
  for (std::size_t i = 0; i < phonemes.size(); ++i)
    note.phonemes.push_back({phonemes[i], phonemes[i].kind == sustaining ? vowel : out[i]});
  return note;
}

SyllableNote rest(float length) {
  SyllableNote note;
  length = length > 0.0f ? length : 0.0f;  // negative and NaN lengths sing nothing
  note.length = length;
  return note;
}

}  // namespace speech
