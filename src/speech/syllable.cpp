#include "speech/syllable.h"

#include <algorithm>

namespace speech {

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
  float fixed_sum = 0.0f;
  float natural_sum = 0.0f;
  for (const auto& p : phonemes) {
    natural_sum += natural_length(p.kind);
    if (p.kind == sustaining) {
      ++sustain_count;
    } else {
      fixed_sum += fixed_length(p.kind);
    }
  }

  note.phonemes.reserve(phonemes.size());
  if (sustain_count > 0 && length > fixed_sum) {
    const float share = (length - fixed_sum) / static_cast<float>(sustain_count);
    for (const auto& p : phonemes)
      note.phonemes.push_back({p, p.kind == sustaining ? share : fixed_length(p.kind)});
  } else {
    const float scale = natural_sum > 0.0f ? length / natural_sum : 0.0f;
    for (const auto& p : phonemes) note.phonemes.push_back({p, natural_length(p.kind) * scale});
  }
  return note;
}

SyllableNote rest(float length) {
  SyllableNote note;
  length = length > 0.0f ? length : 0.0f;  // negative and NaN lengths sing nothing
  note.length = length;
  return note;
}

}  // namespace speech
