// libFuzzer target over the singer: the phoneme parser and the phrase renderer. The input's first line
// holds the voice (preset name and up to four numbers: formant shift, tilt, breathiness, vibrato, and a
// singer count); every further line is one note "pitch seconds text...". Lengths and singers are kept
// small so each input renders quickly; the output must be finite.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "speech/speech.h"

namespace {

float number(std::istringstream& in, float fallback) {
  std::string word;
  if (!(in >> word)) return fallback;
  float value = fallback;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  if (!std::getline(lines, line)) return 0;
  std::istringstream head(line);
  speech::VoiceSettings settings;
  head >> settings.preset;
  settings.formant_shift = number(head, 0.0f);
  settings.tilt = number(head, 0.0f);
  settings.breathiness = number(head, 0.2f);
  settings.vibrato = number(head, 0.3f);
  // Any number picks one of 0 to 3 singers; a huge or non-finite one must not overflow the cast.
  const float singers = std::fabs(number(head, 1.0f));
  settings.ensemble = std::isfinite(singers) ? static_cast<std::uint32_t>(std::fmod(singers, 4.0f)) : 1;

  speech::Phrase phrase;
  double start = 0.0;
  while (std::getline(lines, line) && phrase.notes.size() < 8) {
    std::istringstream in(line);
    speech::PhraseNote note;
    note.frequency = speech::semitones_to_hz(std::fmod(number(in, 0.0f), 48.0f));
    const float seconds = number(in, 0.3f);
    note.length = std::isfinite(seconds) ? std::fmod(std::fabs(seconds), 0.5) : 0.3;
    note.start = start;
    start += note.length;
    std::getline(in, note.text);
    (void)speech::parse_phonemes(note.text);
    phrase.notes.push_back(std::move(note));
  }
  auto clip = speech::render_phrase(settings.preset, settings, phrase, settings.ensemble);
  if (!clip) {
    (void)clip.error().message();
    return 0;
  }
  for (float x : clip->samples) {
    if (!std::isfinite(x)) {
      std::fprintf(stderr, "a sung sample is not finite\n");
      std::abort();
    }
  }
  return 0;
}
