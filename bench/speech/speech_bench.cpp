// How long the singer takes. The game renders a boss taunt when the boss arrives, on the game thread's
// stinger path, so one sung taunt phrase must take well under a frame budget of a few tens of ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "speech/phrase.h"
#include "speech/sing.h"
#include "util/sample_rate.h"

namespace {

struct TauntNote {
  double beat;
  float semitones;
  double beats;
  const char* syllable;
};

// The first boss taunt: 8 syllables over 4.5 beats.
constexpr TauntNote kTaunt[] = {{0.0, -12, 0.3, "tern"},  {0.35, -12, 0.45, "bak"},  {1.3, -10, 0.25, "ju"},
                                {1.6, -11, 0.25, "dont"}, {1.9, -6, 0.55, "bilonq"}, {2.5, -10, 0.25, "in"},
                                {2.8, -11, 0.25, "vis"},  {3.1, -13, 1.4, "sistem"}};
constexpr double kSecondsPerBeat = 1.1;  // about 5 seconds for the whole taunt

speech::VoiceSettings orc() {
  speech::VoiceSettings s;
  s.preset = "ghost";
  s.volume = 0.6f;
  return s;
}

// As the engine sings it: every unbound note is a phrase of its own, mixed at its start.
void BM_TauntNoteByNote(benchmark::State& state) {
  const auto settings = orc();
  std::size_t samples = 0;
  for (auto _ : state) {
    samples = 0;
    for (const auto& n : kTaunt) {
      auto clip =
          speech::sing_note(settings, n.syllable, n.semitones, static_cast<float>(n.beats * kSecondsPerBeat));
      samples += clip->samples.size();
      benchmark::DoNotOptimize(clip->samples.data());
    }
  }
  state.counters["audio_s"] = static_cast<double>(samples) / util::kSampleRate;
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(samples) / util::kSampleRate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TauntNoteByNote)->Unit(benchmark::kMillisecond);

// The same taunt as one bound phrase (rests included), solo and as a choir of `singers`.
void BM_TauntPhrase(benchmark::State& state) {
  const auto settings = orc();
  speech::Phrase phrase;
  for (const auto& n : kTaunt) {
    speech::PhraseNote note;
    note.start = n.beat * kSecondsPerBeat;
    note.frequency = speech::semitones_to_hz(n.semitones);
    note.text = n.syllable;
    note.length = n.beats * kSecondsPerBeat;
    note.bound = !phrase.notes.empty();
    phrase.notes.push_back(note);
  }
  const auto singers = static_cast<std::uint32_t>(state.range(0));
  std::size_t samples = 0;
  for (auto _ : state) {
    auto clip = speech::render_phrase("ghost", settings, phrase, singers);
    samples = clip->samples.size();
    benchmark::DoNotOptimize(clip->samples.data());
  }
  state.counters["audio_s"] = static_cast<double>(samples) / util::kSampleRate;
}
BENCHMARK(BM_TauntPhrase)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
