// The director over the offline output: fixture documents of its own, and the embedded song set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "util/sample_rate.h"

#include "../support/signal_analysis.h"
#include "director_run.h"

namespace {

using audio::Audio;
using audio::StingerKind;
using audio::Taunt;
using audio::TrackSources;

// A main graph of one document: "intro" (4 beats, cues from two motif instances) into a looping "verse".
const char* kIntro = R"(# Songs

## intro
@tempo 132
@length 4
@layer intro_Pad
@jump verse

## verse
@tempo 132
@length 16
@param combat 0
@layer verse_Pulse
@jump verse

# Layers

## intro_Pad
@loop 4
saw 0 0 4 volume 0.2

## verse_Pulse
@loop 16
@volume param combat
motif verse_wave_f 4 sine transpose -4
motif verse_wave_a 0 sine
motif other 8 sine transpose 3

# Motifs

## verse_wave_a
0 0 1

## verse_wave_f
0 0 1

## other
0 0 1

# Subtitles

## intro
0 LUMAREL

## verse
0 VERSE
)";

// A stinger bank whose phrases are one note each, every one heard as a tone of its own: the motif's pitch
// times the harmonic its sound plays ("spark" the first, "stab" the second, "orc" the third). It has no
// "taunt2" and no "shot".
const char* kStingers = R"(# Songs

## stingers
@tempo 132

# Sounds

## spark
sine 1
@volume 0.3

## stab
sine@2 1
@volume 0.3

## orc
sine@3 1
@volume 0.3

## pop
sine 1
@detune 0.3
@volume 0.3

# Motifs

## kill
0 0 0.5

## kill_c
0 3 0.5

## kill_g
0 -2 0.5

## kill_f
0 -4 0.5

## hit
0 5 0.5

## taunt1
0 -9 0.5

## taunt3
0 -7 0.25
0.5 -7 0.75
)";

// Each phrase of the fixture bank by the tone it is heard at.
struct Tone {
  const char* motif;
  int pitch;     // semitones from A 440
  int harmonic;  // of its sound
  double hz() const { return 440.0 * std::pow(2.0, pitch / 12.0) * harmonic; }
};
constexpr Tone kTones[] = {{"kill", 0, 1}, {"kill_c", 3, 1},  {"kill_g", -2, 1}, {"kill_f", -4, 1},
                           {"hit", 5, 2},  {"taunt1", -9, 3}, {"taunt3", -7, 3}};

// The phrase of the fixture bank that sounds in `mono`: the one whose tone stands 20 dB above every other
// tone of the bank; "" when none does, or in silence.
std::string phrase_heard(std::span<const float> mono) {
  if (lumarel::testing::rms(mono) < 1e-3) return "";
  std::vector<std::pair<double, std::string>> levels;
  for (const Tone& t : kTones)
    levels.emplace_back(lumarel::testing::level_db(mono, t.hz(), util::kSampleRate), t.motif);
  std::sort(levels.rbegin(), levels.rend());
  return levels[0].first - levels[1].first >= 20 ? levels[0].second : "";
}

TrackSources fixture(bool with_stingers = true) {
  TrackSources t{{"intro.track", kIntro}};
  if (with_stingers) t.push_back({"stingers.track", kStingers});
  return t;
}

using lumarel::testing::DirectorRun;
using lumarel::testing::Offline;

// Runs `seconds` of game frames: one update per 1/60 s of pulled output, each with the same input.
std::vector<float> run(Audio& a, music::system::OfflineOutput& out, float seconds,
                       const audio::MusicInput& input = {}) {
  std::vector<float> all;
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
    auto block = out.pull(735);
    all.insert(all.end(), block.begin(), block.end());
    a.update(1.0f / 60, input);
  }
  return all;
}

class AudioOffline : public ::testing::Test {
 protected:
  void TearDown() override { music::system::collect_retired(); }
};

TEST_F(AudioOffline, RestartPlaysTheGraphAndCollectsCuesOnce) {
  Offline o;
  Audio a(std::move(o.sound), fixture());
  testing::internal::CaptureStderr();
  a.restart();
  a.restart();  // a second run start rebuilds the cue lists without duplicating them
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "");
  const auto& cues = a.cues_of("verse");
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0], (audio::Cue{"wave_a", 0, 0}));
  EXPECT_EQ(cues[1], (audio::Cue{"wave_f", 4, -4}));
  EXPECT_EQ(cues[2], (audio::Cue{"other", 8, 3}));
  EXPECT_TRUE(a.cues_of("wire").empty());

  EXPECT_EQ(a.current_cues().size(), 0u);  // intro has none
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("LUMAREL"));
  run(a, o.out, 2.5f);  // intro is 4 beats at 132 bpm, 1.82 s
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("VERSE"));
  EXPECT_EQ(a.current_cues().size(), 3u);
  EXPECT_TRUE(a.music_running());
  EXPECT_NEAR(a.beat(), *a.song_beat(), 1e-6f);
  EXPECT_EQ(a.layer_levels().size(), 1u);
}

// A quiet bed that loops, with no cues and no chords: the kill stinger takes the key the game holds.
const char* kQuietBed = R"(# Songs

## intro
@tempo 132
@length 16
@layer intro_Bed
@jump intro

# Layers

## intro_Bed
@loop 16
sine 0 -24 16 volume 0.02
)";

// Which phrase each stinger and taunt plays, heard in the output where it was scheduled, two beats apart.
TEST_F(AudioOffline, StingerAndTauntPickTheirMotifs) {
  DirectorRun r({{"intro.track", kQuietBed}, {"stingers.track", kStingers}});
  r.frames(6);
  std::vector<std::pair<std::size_t, std::string>> expected;  // where each is heard, and what
  const auto next = [&](const char* phrase) {
    expected.emplace_back(r.heard_at(), phrase);
    r.frames(55);
  };
  testing::internal::CaptureStderr();
  struct Case {
    float key;
    const char* motif;
  } cases[] = {{2.6f, "kill_c"}, {-2.4f, "kill_g"}, {-4.0f, "kill_f"}, {1.0f, "kill"}};
  for (auto c : cases) {
    r.input.key_offset = c.key;
    r.frames(1);
    r.a.stinger(StingerKind::Kill);
    next(c.motif);
  }
  r.a.stinger(StingerKind::Hit);
  next("hit");
  EXPECT_EQ(r.a.taunt(Taunt::First), std::optional<float>(1.5f));  // 1 + the end of its one note
  next("taunt1");
  EXPECT_EQ(r.a.taunt(Taunt::Third), std::optional<float>(2.25f));
  next("taunt3");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  EXPECT_EQ(r.a.taunt(Taunt::Second), std::nullopt);  // not in the bank: not sung
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Taunt failed: unknown motif 'taunt2'\n");

  for (const auto& [at, phrase] : expected)
    EXPECT_EQ(phrase_heard(r.mono(at, 0.1)), phrase) << "at frame " << at;
  // Nothing sounds before the first stinger: the tones are the stingers', not the bed's.
  EXPECT_EQ(phrase_heard(r.mono(0, 0.1)), "");
}

// The key of the kill is that of the cue in force on the beat it lands on, not the game's.
TEST_F(AudioOffline, KillStingerTakesTheKeyOfTheBeatItLandsOn) {
  DirectorRun r(fixture());
  // Into the verse: "wave_a" (key 0) at beat 0, "wave_f" (key -4) at beat 4.
  ASSERT_NO_FATAL_FAILURE(r.to("verse", 2.2f));
  ASSERT_LT(*r.a.song_beat(), 2.3f);
  r.a.stinger(StingerKind::Kill);  // lands on beat 3, still in "wave_a"
  const std::size_t in_a = r.heard_at();

  ASSERT_NO_FATAL_FAILURE(r.to("verse", 3.7f));
  ASSERT_LT(*r.a.song_beat(), 3.8f);
  r.input.key_offset = 3;  // whatever the game holds at the kill, beat 4 is in "wave_f"
  r.frames(1);
  r.a.stinger(StingerKind::Kill);
  const std::size_t in_f = r.heard_at();
  r.frames(60);
  EXPECT_EQ(phrase_heard(r.mono(in_a, 0.1)), "kill");
  EXPECT_EQ(phrase_heard(r.mono(in_f, 0.1)), "kill_f");
}

TEST(KeyAt, LastKeyCueOnOrBeforeTheBeatElseTheGamesKey) {
  const std::vector<audio::Cue> cues = {
      {"wave_a", 0, 0}, {"surge", 2, 3}, {"boss", 3, 7}, {"wave_f", 4, -4}, {"curtain", 6, -2}};
  EXPECT_EQ(audio::key_at(cues, 1.9, 5), 0);
  EXPECT_EQ(audio::key_at(cues, 2.0, 5), 3);
  EXPECT_EQ(audio::key_at(cues, 3.5, 5), 3);  // "boss" sets no key
  EXPECT_EQ(audio::key_at(cues, 4.0, 5), -4);
  EXPECT_EQ(audio::key_at(cues, 9.0, 5), -2);
  EXPECT_EQ(audio::key_at({{"surge", 8, 3}}, 4.0, 5), 5);  // before the first key cue: the game's key
  EXPECT_EQ(audio::key_at({}, 4.0, -2), -2);
}

TEST_F(AudioOffline, OneShotsUseTheBankOrFallBackToTones) {
  {
    Offline o;
    Audio a(std::move(o.sound), fixture(false));  // no bank: tone sequences
    a.set_effects_volume(1.0f);
    a.pop();
    auto samples = o.out.pull(util::kSampleRate / 5);
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LE(peak, 0.12f * 0.5f + 1e-4f);  // the sequence's volume 0.5 times the fallback gain
  }
  {
    Offline o;
    Audio a(std::move(o.sound), fixture());
    testing::internal::CaptureStderr();
    a.pop();
    a.shot();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "shot sound failed: unknown sound 'shot'\n");
    auto samples = o.out.pull(util::kSampleRate / 5);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }));
  }
  {
    // A bank that does not parse says so once, and the one-shots still sound, as tones.
    Offline o;
    testing::internal::CaptureStderr();
    Audio a(std::move(o.sound), {{"intro.track", kIntro}, {"stingers.track", "# Sounds\n\n## pop\n@wave\n"}});
    a.set_effects_volume(1.0f);
    a.pop();
    a.stinger(StingerKind::Kill);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string told =
        "Failed to parse stingers.track: line 4: line 1: unknown sound directive 'wave'\n";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find("stingers.track"), err.rfind("stingers.track")) << err;  // said once
    auto samples = o.out.pull(util::kSampleRate / 5);
    EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }));
  }
}

TEST_F(AudioOffline, TapeStopStopsTheMusicAndMissingDocumentsPrintOneLine) {
  Offline o;
  Audio a(std::move(o.sound), fixture());
  a.restart();
  run(a, o.out, 0.5f);
  run(a, o.out, 0.5f, {.speed = 0.3f});  // the tape stop running down
  EXPECT_TRUE(a.song_beat().has_value());
  EXPECT_FLOAT_EQ(a.applied_speed(), 0.3f);
  run(a, o.out, 0.1f, {.speed = 0.05f, .music_stopped = true});
  EXPECT_FALSE(a.song_beat().has_value());  // stopped once the tape stop ran out

  Offline p;
  testing::internal::CaptureStderr();
  Audio empty(std::move(p.sound), {});
  empty.restart();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // menu music, then the main graph
  EXPECT_EQ(err.find("Menu music failed: "), 0u) << err;
  EXPECT_NE(err.find("\nFailed to parse tracks: "), std::string::npos) << err;
  EXPECT_FALSE(empty.song_beat().has_value());
}

// Cues placed inside alternates: each at its beat once, whichever option of a group plays it; a rest
// option places none, and a cue only one option places still counts.
TEST_F(AudioOffline, CuesInsideAlternatesAreCollectedOncePerBeat) {
  std::string doc = kIntro;
  const std::string plain =
      "motif verse_wave_f 4 sine transpose -4\nmotif verse_wave_a 0 sine\nmotif other 8 sine transpose 3\n";
  const std::string grouped =
      "motif verse_wave_a 0 sine\n| motif verse_wave_a 0 saw\n|\n"
      "motif verse_wave_f 4 sine transpose -4\n| motif verse_wave_f 4 saw transpose -4\n"
      "motif other 8 sine transpose 3\n|\n";
  doc.replace(doc.find(plain), plain.size(), grouped);
  Offline o;
  Audio a(std::move(o.sound), TrackSources{{"intro.track", doc}});
  testing::internal::CaptureStderr();
  a.restart();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::vector<audio::Cue> expected = {{"wave_a", 0, 0}, {"wave_f", 4, -4}, {"other", 8, 3}};
  EXPECT_EQ(a.cues_of("verse"), expected);
}

TEST_F(AudioOffline, TheEmbeddedSongSetPlaysWithoutErrors) {
  if (audio::embedded_tracks().size() < 21) GTEST_SKIP() << "the song set is not embedded";
  Offline o;
  testing::internal::CaptureStderr();
  Audio a(std::move(o.sound));
  run(a, o.out, 0.2f);
  a.restart();
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("LUMAREL"));
  run(a, o.out, 5.0f);  // the intro (8 beats ramping from 100 to 132 bpm) hands over to the verse
  a.stinger(StingerKind::Kill);
  a.stinger(StingerKind::Milestone);
  a.pop();
  a.shot();
  a.tick();
  a.graze();
  const std::optional<float> taunt = a.taunt(Taunt::First);
  a.pause();
  run(a, o.out, 0.5f);
  a.resume();
  run(a, o.out, 0.5f);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
  ASSERT_TRUE(taunt);
  EXPECT_GT(*taunt, 4.0f);
  EXPECT_EQ(a.subtitle(), std::optional<std::string>("VERSE"));
  EXPECT_EQ(a.cues_of("verse").size(), 4u);
}

}  // namespace
