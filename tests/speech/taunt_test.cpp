// The bosses' taunts as a listener hears them: every syllable on its note's pitch, stops that close
// and burst, fricatives with their place's colour. The taunts are the stinger bank's, sung the way the
// game sings them: each note on its own with the "orc" sound (voice "ghost", volume 0.6) at the boss
// songs' 148 bpm.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/signal_analysis.h"
#include "music/track/sections.h"
#include "speech/phrase.h"
#include "speech/syllable.h"

namespace speech {
namespace {

namespace test = lumarel::testing;

constexpr double kRate = 44100.0;
constexpr double kSecondsPerBeat = 60.0 / 148.0;
constexpr double kLeadIn = 0.05;  // seconds of silence before the first note, as before a stinger

struct TauntNote {
  double beat;
  float semitones;
  double beats;
  std::string text;
};

// The notes of "taunt1", "taunt2" and "taunt3", read from the stinger bank the game sings them from; empty
// (with a failure) when the bank does not parse or lacks one.
std::vector<std::vector<TauntNote>> load_taunts() {
  const auto text =
      test::read_file(std::filesystem::path(LUMAREL_SOURCE_DIR) / "assets/tracks/stingers.track");
  const auto bank = music::track::TrackDocument::parse_with(text, false);
  if (!bank) {
    ADD_FAILURE() << "the stinger bank does not parse: " << bank.error().message();
    return {};
  }
  std::vector<std::vector<TauntNote>> taunts;
  for (const char* name : {"taunt1", "taunt2", "taunt3"}) {
    const music::track::Motif* motif = bank->sections.motifs.get(name);
    if (!motif) {
      ADD_FAILURE() << "the stinger bank has no motif " << name;
      return {};
    }
    auto& notes = taunts.emplace_back();
    for (const auto& n : motif->notes) {
      EXPECT_TRUE(n.text) << name << ": every note of a taunt is sung";
      notes.push_back({n.start, n.pitch, n.duration(), n.text.value_or("")});
    }
  }
  return taunts;
}

const std::vector<std::vector<TauntNote>>& bank_taunts() {
  static const auto loaded = load_taunts();
  return loaded;
}

VoiceSettings orc() {
  VoiceSettings s;
  s.preset = "ghost";
  s.volume = 0.6f;
  return s;
}

double start_of(const TauntNote& n) {
  return kLeadIn + n.beat * kSecondsPerBeat;
}
double length_of(const TauntNote& n) {
  return n.beats * kSecondsPerBeat;
}
std::size_t at(double seconds) {
  return static_cast<std::size_t>(std::lround(seconds * kRate));
}

// A taunt mixed as the engine mixes it: every note's clip at its start.
std::vector<float> sing_taunt(const std::vector<TauntNote>& taunt) {
  std::vector<float> out;
  for (const auto& n : taunt) {
    auto clip = sing_note(orc(), n.text, n.semitones, static_cast<float>(length_of(n)));
    EXPECT_TRUE(clip) << n.text;
    if (!clip) continue;
    const std::size_t begin = at(start_of(n));
    out.resize(std::max(out.size(), begin + clip->samples.size() + at(0.1)), 0.0f);
    for (std::size_t i = 0; i < clip->samples.size(); ++i) out[begin + i] += clip->samples[i];
  }
  return out;
}

double db(double x) {
  return 20.0 * std::log10(std::max(x, 1e-12));
}

// The loudest 20 ms of a span: the level the vowel is sung at.
double loudest(std::span<const float> x) {
  const std::size_t w = at(0.02);
  double best = 0.0;
  for (std::size_t i = 0; i + w <= x.size(); i += at(0.002))
    best = std::max(best, test::rms(x.subspan(i, w)));
  return best;
}

TEST(Taunts, EverySyllableIsSungOnItsNotesPitch) {
  const auto& taunts = bank_taunts();
  ASSERT_EQ(taunts.size(), 3u);
  for (std::size_t t = 0; t < taunts.size(); ++t) {
    const auto taunt = sing_taunt(taunts[t]);
    for (const auto& n : taunts[t]) {
      SCOPED_TRACE("taunt" + std::to_string(t + 1) + " \"" + n.text + "\"");
      const auto note = std::span(taunt).subspan(at(start_of(n)), at(length_of(n)));
      const double hz = semitones_to_hz(n.semitones);
      const double level = loudest(note);
      // Voiced frames: clearly periodic over the whole band (noise low-passed alone looks periodic) and
      // sounding within 25 dB of the syllable's loudest in each of their four 5 ms quarters: a frame that
      // runs into a stop's closure or out of its aspiration measures the edge, not the pitch. Their pitch
      // is that of the first harmonic.
      const auto whole = test::pitch_track(note, kRate, kRate / 2.0);
      const auto first = test::pitch_track(note, kRate, 1.5 * hz);
      const auto quarter = static_cast<std::size_t>(0.005 * kRate);  // the tracker's hop
      const auto sounding = [&](std::size_t frame) {
        for (std::size_t q = 0; q < 4; ++q)
          if (db(test::rms(note.subspan(frame * quarter + q * quarter, quarter))) < db(level) - 25.0)
            return false;
        return true;
      };
      int voiced = 0, on_pitch = 0, frames = 0;
      for (std::size_t i = 0; i < first.size(); ++i) {
        const auto& f = first[i];
        ++frames;
        if (whole[i].clarity < 0.6 || !sounding(i)) continue;
        ++voiced;
        if (std::abs(1200.0 * std::log2(f.f0 / hz)) <= 25.0) ++on_pitch;
      }
      ASSERT_GT(frames, 0);
      EXPECT_GE(voiced, frames * 4 / 10) << "the syllable is mostly voiced";
      EXPECT_GE(on_pitch, voiced * 9 / 10)
          << on_pitch << " of " << voiced << " voiced frames within 25 cents";
    }
  }
}

TEST(Taunts, StopsCloseForTwentyMillisecondsAndBurst) {
  const auto& taunts = bank_taunts();
  ASSERT_EQ(taunts.size(), 3u);
  int stops = 0;
  for (std::size_t t = 0; t < taunts.size(); ++t) {
    const auto taunt = sing_taunt(taunts[t]);
    const auto ms = [&](std::size_t sample, std::size_t length) {
      return test::rms(std::span(taunt).subspan(sample, length));
    };
    for (const auto& n : taunts[t]) {
      const auto timed = syllable(n.text, 220.0f, static_cast<float>(length_of(n)));
      ASSERT_TRUE(timed);
      const double level = loudest(std::span(taunt).subspan(at(start_of(n)), at(length_of(n))));
      double offset = start_of(n);
      for (const auto& p : timed->phonemes) {
        const double begin = offset, end = offset + p.seconds;
        offset = end;
        if (p.phoneme.kind != PhonemeKind::Stop) continue;
        ++stops;
        SCOPED_TRACE("taunt" + std::to_string(t + 1) + " \"" + n.text + "\" stop at " +
                     std::to_string(begin));
        // The burst: the first millisecond of the stop whose next 2 ms rise 20 dB over the 20 ms before.
        const std::size_t one = at(0.001), closure = at(0.02);
        bool found = false;
        for (std::size_t i = at(begin); i < at(end); i += one) {
          const double before = ms(i - closure, closure);
          if (db(ms(i, 2 * one)) < db(before) + 20.0) continue;
          found = true;
          EXPECT_LE(db(before), db(level) - 30.0) << "a closure 30 dB down for 20 ms before the burst";
          break;
        }
        EXPECT_TRUE(found) << "a burst 20 dB over the closure";
      }
    }
  }
  EXPECT_EQ(stops, 15);
}

TEST(Taunts, FricativesTakeTheColourOfTheirPlace) {
  // "s" hisses high and narrow, "f" is flat and soft: their energy centres fall either side of 4 kHz.
  struct Case {
    const char* text;
    std::size_t index;  // of the fricative in the syllable
    bool high;
  } cases[] = {{"sa", 0, true},  {"as", 1, true},  {"vis", 2, true}, {"sistem", 2, true},
               {"fa", 0, false}, {"af", 1, false}, {"ifi", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto clip = sing_note(orc(), c.text, -12.0f, 0.6f);
    ASSERT_TRUE(clip);
    const auto timed = syllable(c.text, 220.0f, 0.6f);
    double begin = 0.0;
    for (std::size_t i = 0; i < c.index; ++i) begin += timed->phonemes[i].seconds;
    const double length = timed->phonemes[c.index].seconds;
    // The middle of the fricative, away from the vowels on either side.
    const auto middle = std::span(clip->samples).subspan(at(begin + 0.25 * length), at(0.5 * length));
    const double centroid = test::spectral_centroid(middle, kRate);
    if (c.high) {
      EXPECT_GT(centroid, 4000.0);
    } else {
      EXPECT_LT(centroid, 4000.0);
    }
  }
}

}  // namespace
}  // namespace speech
