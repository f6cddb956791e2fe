/*
 * Converts the one-letter notation to Phoneme values and back, and gives the time each kind takes.
 * parse_phonemes trims the text, decodes it one code point at a time and hands each to
 * parse_phoneme, which searches the letter tables; the position of a match becomes the phoneme's
 * index. letter() reads the same tables the other way, so their order ties both directions to the
 * enums in the header. No state is kept between calls, and a bad character comes back as a failed
 * Result.
 */
#include "speech/phoneme.h"

#include <algorithm>

namespace speech {

namespace {

// The order must match the enumerators of Vowel, because parse_vowel casts the position straight
// to the enum: U'@' is at position 5, which is Vowel::Schwa. The three tables below are bound to
// Sonorant, Fricative and Stop in the same way.
constexpr char32_t kVowelLetters[] = {U'a', U'e', U'i', U'o', U'u', U'@', U'ä', U'ö', U'ü'};
constexpr char32_t kSonorantLetters[] = {U'm', U'n', U'l', U'r', U'j', U'q'};
constexpr char32_t kFricativeLetters[] = {U's', U'c', U'f', U'x', U'y', U'z', U'w', U'v'};
constexpr char32_t kStopLetters[] = {U'p', U't', U'k', U'b', U'd', U'g'};

// Lower case for the letters the notation can hold; everything else is left alone (and is unknown).
char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  // Each capital umlaut sits 0x20 below its small form in Unicode: Ä is U+00C4, ä is U+00E4.
  if (c == U'Ä' || c == U'Ö' || c == U'Ü') return c + 0x20;
  return c;
}

template <std::size_t N>
int find(const char32_t (&letters)[N], char32_t c) {
  const auto* it = std::find(std::begin(letters), std::end(letters), c);
  return it == std::end(letters) ? -1 : static_cast<int>(it - std::begin(letters));
}

// Decodes one UTF-8 code point at `i`, advancing it; malformed input gives U+FFFD and skips one byte.
char32_t decode(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = 0;
  char32_t c = 0;
  // The high bits of the lead byte tell how many continuation bytes follow; its low bits start the
  // code point. For "ä" (C3 A4), extra is 1 and c is 3, then (3 << 6) | 0x24 gives 0xE4.
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    c = b & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    // The size test comes first so that a sequence cut off by the end of the text is not read past
    // it. Since i still points at the lead byte, decoding resumes at the byte right after it.
    if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  return c;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

char32_t Phoneme::letter() const {
  const auto pick = [this](const auto& letters) {
    // An index beyond its table gives '?', which parse_phoneme does not accept back.
    return index < std::size(letters) ? letters[index] : U'?';
  };
  switch (kind) {
    case PhonemeKind::Vowel:
      return pick(kVowelLetters);
    case PhonemeKind::Sonorant:
      return pick(kSonorantLetters);
    case PhonemeKind::Fricative:
      return pick(kFricativeLetters);
    case PhonemeKind::Stop:
      return pick(kStopLetters);
    case PhonemeKind::Aspiration:
      return U'h';
  }
  return U'?';
}

util::Result<Vowel, SpeechError> parse_vowel(char32_t c) {
  c = lower(c);
  const int i = find(kVowelLetters, c);
  if (i < 0) return util::fail(SpeechError::unknown_vowel(c));
  return static_cast<Vowel>(i);
}

util::Result<Phoneme, SpeechError> parse_phoneme(char32_t c) {
  c = lower(c);
  if (c == U'h') return Phoneme::aspiration();
  // No letter appears in two tables, so the order of these searches does not affect the result.
  if (int i = find(kVowelLetters, c); i >= 0)
    return Phoneme{PhonemeKind::Vowel, static_cast<std::uint8_t>(i)};
  if (int i = find(kSonorantLetters, c); i >= 0)
    return Phoneme{PhonemeKind::Sonorant, static_cast<std::uint8_t>(i)};
  if (int i = find(kFricativeLetters, c); i >= 0)
    return Phoneme{PhonemeKind::Fricative, static_cast<std::uint8_t>(i)};
  if (int i = find(kStopLetters, c); i >= 0) return Phoneme{PhonemeKind::Stop, static_cast<std::uint8_t>(i)};
  return util::fail(SpeechError::unknown_phoneme(c));
}

util::Result<std::vector<Phoneme>, SpeechError> parse_phonemes(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::vector<Phoneme> out;
  // Each decode consumes at least one byte, so the byte count is an upper bound on the phonemes
  // and the vector never has to grow.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // decode advances i itself, which is why the loop header has no increment.
    auto p = parse_phoneme(decode(text, i));
    if (!p) return util::fail(p.error());
    out.push_back(*p);
  }
  return out;
}

float fixed_length(PhonemeKind kind) {
  switch (kind) {
    case PhonemeKind::Vowel:
      return 0.3f;
    case PhonemeKind::Stop:
      return 0.06f;
    case PhonemeKind::Fricative:
      return 0.07f;
    case PhonemeKind::Sonorant:
    case PhonemeKind::Aspiration:
      return 0.05f;
  }
  return 0.06f;
}

float natural_length(PhonemeKind kind) {
  return fixed_length(kind);
}

float shortest_length(PhonemeKind kind) {
  switch (kind) {
    case PhonemeKind::Vowel:
      // A vowel has no minimum of its own; the other kinds keep a floor.
      return 0.0f;
    case PhonemeKind::Stop:
      return 0.035f;
    case PhonemeKind::Fricative:
      return 0.025f;
    case PhonemeKind::Sonorant:
    case PhonemeKind::Aspiration:
      return 0.02f;
  }
  return 0.02f;
}

}  // namespace speech
