// The director over the offline output: fixture documents of its own, and the embedded song set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "util/sample_rate.h"

namespace {

using audio::Audio;
using audio::StingerKind;
using audio::Taunt;
using audio::TrackSources;
using music::system::SoundSystem;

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

// A stinger bank with only some of the motifs: a missing one names itself in the failure line.
const char* kStingers = R"(# Songs

## stingers
@tempo 132

# Sounds

## spark
sine 1
@decay 0.1
@volume 0.3

## pop
sine 1
@detune 0.3
@volume 0.3

# Motifs

## kill
0 12 0.25
0.25 19 0.25

## taunt3
0 -10 0.35
3.95 -4 1.3 glide 2
)";

TrackSources fixture(bool with_stingers = true) {
  TrackSources t{{"intro.track", kIntro}};
  if (with_stingers) t.push_back({"stingers.track", kStingers});
  return t;
}

// The offline output as the device runs: pulled a device buffer at a time, with its latency.
struct Offline {
  SoundSystem sound = SoundSystem::offline(music::system::kDeviceBufferFrames);
  music::system::OfflineOutput out = *sound.offline_output();
};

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

// DEBT: learns which motif was chosen from the error text of a fixture bank that lacks it; it wants to
// listen for the chosen motif in the output.
TEST_F(AudioOffline, StingerAndTauntPickTheirMotifs) {
  Offline o;
  Audio a(std::move(o.sound), fixture());
  a.restart();
  run(a, o.out, 0.1f);
  struct Case {
    float key;
    const char* motif;
  } cases[] = {{2.6f, "kill_c"}, {-2.4f, "kill_g"}, {-4.0f, "kill_f"}};
  for (auto c : cases) {
    a.update(0.0f, {.key_offset = c.key});
    testing::internal::CaptureStderr();
    a.stinger(StingerKind::Kill);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("Stinger failed: unknown motif '") + c.motif + "'\n");
  }
  a.update(0.0f, {.key_offset = 1});
  testing::internal::CaptureStderr();
  a.stinger(StingerKind::Kill);  // "kill" exists
  a.stinger(StingerKind::Hit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stinger failed: unknown motif 'hit'\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(a.taunt(Taunt::First), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Taunt failed: unknown motif 'taunt1'\n");
  testing::internal::CaptureStderr();
  const std::optional<float> length = a.taunt(Taunt::Third);  // sung by "orc", which the fixture bank lacks
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Taunt failed: unknown sound 'orc'\n");
  EXPECT_EQ(length, std::nullopt);
}

TEST_F(AudioOffline, KillStingerTakesTheKeyOfTheBeatItLandsOn) {
  Offline o;
  Audio a(std::move(o.sound), fixture());
  a.restart();
  // Into the verse: "wave_a" (key 0) at beat 0, "wave_f" (key -4) at beat 4.
  const auto run_to_verse_beat = [&](float beat) {
    while (a.subtitle() != std::optional<std::string>("VERSE") || *a.song_beat() < beat)
      run(a, o.out, 1.0f / 60);
  };
  run_to_verse_beat(2.2f);
  ASSERT_LT(*a.song_beat(), 2.3f);
  testing::internal::CaptureStderr();
  a.stinger(StingerKind::Kill);  // lands on beat 3, still in "wave_a": "kill", which the bank has
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  run_to_verse_beat(3.7f);
  ASSERT_LT(*a.song_beat(), 3.8f);
  a.update(0.0f, {.key_offset = 3});  // whatever the game holds at the kill, beat 4 is in "wave_f"
  testing::internal::CaptureStderr();
  a.stinger(StingerKind::Kill);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stinger failed: unknown motif 'kill_f'\n");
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
