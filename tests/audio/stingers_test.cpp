// Stingers on their chord, heard in the director's offline output: the chord of the song that plays on
// the beat a stinger lands on (the next song's, past the current one's end), one stinger per motif and
// beat, and the sung taunts above the music under them. The real stinger bank plays over small songs.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../support/files.h"
#include "../support/signal_analysis.h"
#include "audio/audio.h"
#include "audio/stinger_choice.h"
#include "director_run.h"
#include "music/analysis/loudness.h"
#include "music/system/retire.h"
#include "music/system/sound_system.h"
#include "util/sample_rate.h"

namespace {

using audio::StingerKind;
using audio::Taunt;

std::string read_asset(const std::string& name) {
  return lumarel::testing::read_file(std::string(LUMAREL_SOURCE_DIR) + "/assets/tracks/" + name);
}

// "intro" (4 beats of C at 120 bpm) hands over to "next" entered at beat 2, where G follows F; both carry a
// quiet low bed, so that what rises above it is the stinger. "boss" sounds F minor.
const char* kSongs = R"(# Songs

## intro
@tempo 120
@length 4
@layer intro_Bed
@jump next 2

## next
@tempo 120
@length 8
@layer next_Bed
@jump next

# Chords

## intro
0 C

## next
0 F
2 G
4 Fm

# Layers

## intro_Bed
@loop 4
sine 0 -24 4 volume 0.02

## next_Bed
@loop 8
sine 0 -24 8 volume 0.02
)";

// The menu music that the director plays from its start, silent.
const char* kMenu =
    "# Songs\n\n## menu\n@tempo 84\n@layer menu_Pad\n\n# Layers\n\n## menu_Pad\nsine 0 0 1 volume 0\n";

audio::TrackSources tracks(const char* songs) {
  return {{"intro.track", songs}, {"stingers.track", read_asset("stingers.track")}, {"menu.track", kMenu}};
}

using lumarel::testing::DirectorRun;

// The fundamental of `seconds` of a run's output from frame `at`.
double pitch(const DirectorRun& r, std::size_t at, double seconds) {
  return lumarel::testing::fundamental(r.mono(at, seconds), util::kSampleRate, 500, 1500);
}

class Stingers : public ::testing::Test {
 protected:
  void TearDown() override { music::system::collect_retired(); }
};

double semitones_from_a440(double hz) {
  return 12 * std::log2(hz / 440);
}

TEST_F(Stingers, AKillOnTheSongsLastBeatPlaysOnTheNextSongsChordAtItsEntry) {
  DirectorRun r(tracks(kSongs));
  r.to("intro", 2.2f);
  r.a.stinger(StingerKind::Kill);  // lands on beat 3 of the intro: C, the kill on C (pitch 15)
  ASSERT_EQ(r.a.scheduled_stingers().size(), 1u);
  EXPECT_EQ(r.a.scheduled_stingers().back().chord, "C");
  const std::size_t on_c = r.heard_at();
  r.to("intro", 3.2f);
  r.a.stinger(StingerKind::Kill);  // lands on beat 4, the intro's end: "next" from its beat 2, G (pitch 10)
  EXPECT_EQ(r.a.scheduled_stingers().back().chord, "G");
  EXPECT_EQ(r.a.scheduled_stingers().back().motif, "kill");
  EXPECT_FLOAT_EQ(r.a.scheduled_stingers().back().semitones, -2.0f);
  const std::size_t on_g = r.heard_at();
  r.frames(90);
  // The first note of each kill is its chord's root, heard where the line said.
  EXPECT_NEAR(semitones_from_a440(pitch(r, on_c + 400, 0.08)), 15, 0.3);
  EXPECT_NEAR(semitones_from_a440(pitch(r, on_g + 400, 0.08)), 10, 0.3);
}

TEST_F(Stingers, AKillOnTheBarLineOfAHandOverPlaysOnTheNextSongsChord) {
  // "intro" would go on to D minor at beat 4, but it hands over to "next" (entered at beat 2, G) on its
  // first bar line.
  std::string songs = kSongs;
  songs.replace(songs.find("@length 4\n@layer intro_Bed\n@jump next 2"), 40,
                "@length 16\n@layer intro_Bed\n@jump next 2 at bar");
  songs.replace(songs.find("## intro\n0 C\n"), 14, "## intro\n0 C\n4 Dm\n");
  DirectorRun r(tracks(songs.c_str()));
  r.to("intro", 3.6f);
  r.a.stinger(StingerKind::Kill);
  EXPECT_EQ(r.a.scheduled_stingers().back().chord, "G");
  const std::size_t at = r.heard_at();
  r.frames(60);
  EXPECT_EQ(r.a.song(), "next");
  EXPECT_NEAR(semitones_from_a440(pitch(r, at + 400, 0.08)), 10, 0.3);
}

TEST_F(Stingers, TheMilestoneIsAnArpeggioOfTheChordMajorOrMinor) {
  DirectorRun r(tracks(kSongs));
  r.to("next", 3.2f);
  r.a.stinger(StingerKind::Milestone);  // beat 4 of "next": F minor
  EXPECT_EQ(r.a.scheduled_stingers().back().motif, "milestone_minor");
  EXPECT_EQ(r.a.scheduled_stingers().back().chord, "Fm");
  const std::size_t at = r.heard_at();
  r.frames(60);
  // F, then A flat (a minor third), not A; a quarter beat at 120 bpm is 0.125 s a note.
  EXPECT_NEAR(semitones_from_a440(pitch(r, at + 600, 0.08)), 8, 0.3);
  EXPECT_NEAR(semitones_from_a440(pitch(r, at + 5512 + 600, 0.08)), 11, 0.3);
}

TEST_F(Stingers, TwoKillsOnOneBeatAreOneStinger) {
  std::vector<float> once, twice;
  for (int kills : {1, 2}) {
    DirectorRun r(tracks(kSongs));
    r.to("next", 2.2f);
    for (int k = 0; k < kills; ++k) r.a.stinger(StingerKind::Kill);
    EXPECT_EQ(r.a.scheduled_stingers().size(), 1u);
    r.frames(60);
    (kills == 1 ? once : twice) = r.heard;
  }
  ASSERT_EQ(once.size(), twice.size());
  // Not summed (6 dB louder): the very same samples.
  EXPECT_EQ(once, twice);
  EXPECT_GT(lumarel::testing::peak(once), 0.05);
}

// A steady layer as loud as the loudest song of the set (-14 LUFS at full volume), and each boss taunt
// sung over it: the voice, the mix minus the same run with a silent voice, against the music under it.
const char* kSteady = R"(# Songs

## intro
@tempo 148
@length 4
@layer intro_Steady
@jump intro

# Layers

## intro_Steady
@loop 4
saw 0 -12 4 volume 0.82
saw 0 -9 4 volume 0.82
saw 0 -5 4 volume 0.82
saw 0 -24 4 volume 0.82
)";

TEST_F(Stingers, EachTauntIsSungAtLeastFourLuAboveTheMusicUnderIt) {
  using music::analysis::measure_loudness;
  for (Taunt taunt : {Taunt::First, Taunt::Second, Taunt::Third}) {
    std::vector<float> mix, music;
    std::size_t start = 0;
    for (bool silent : {false, true}) {
      DirectorRun r(tracks(kSteady), silent);
      r.frames(60);
      r.a.taunt(taunt);
      start = r.heard_at();
      r.frames(60 * 4);
      (silent ? music : mix) = r.heard;
    }
    ASSERT_EQ(mix.size(), music.size());
    // The music before the taunt, at the director's volume (0.25, -12 dB), is the loudest song's level.
    auto before = measure_loudness(std::span<const float>(music).subspan(0, 2 * 44100 / 2), false);
    ASSERT_TRUE(before);
    EXPECT_NEAR(before->integrated_lufs, -14.0 - 12.0, 0.5);
    // The voice's span: from its start to its last sample above -60 dBFS.
    std::vector<float> voice(mix.size());
    std::size_t end = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
      voice[i] = mix[i] - music[i];
      if (std::abs(voice[i]) > 1e-3f) end = i;
    }
    ASSERT_GT(end, 2 * start);
    const std::span<const float> span_voice =
        std::span<const float>(voice).subspan(2 * start, end - 2 * start);
    const std::span<const float> span_music =
        std::span<const float>(music).subspan(2 * start, end - 2 * start);
    auto v = measure_loudness(span_voice, false), m = measure_loudness(span_music, false);
    ASSERT_TRUE(v && m);
    std::printf("taunt %d: voice %.1f LUFS over music %.1f LUFS: %+.1f LU\n", static_cast<int>(taunt),
                v->integrated_lufs, m->integrated_lufs, v->integrated_lufs - m->integrated_lufs);
    EXPECT_GE(v->integrated_lufs - m->integrated_lufs, 4.0) << "taunt " << static_cast<int>(taunt);
  }
}

TEST(StingerChoice, KillsAndArpeggiosTakeTheChordTheOlderKeyRuleWithout) {
  using music::track::Chord;
  struct Case {
    StingerKind kind;
    const char* chord;  // nullptr: no chord track
    float key;
    const char* motif;
    float semitones;
  };
  for (const Case& c : {
           Case{StingerKind::Kill, "Am", 0, "kill", 0},
           Case{StingerKind::Kill, "F", 0, "kill", -4},
           Case{StingerKind::Kill, "C", 0, "kill", 3},
           Case{StingerKind::Kill, "G", 3, "kill", -2},
           Case{StingerKind::Kill, "D", 0, "kill", 5},
           Case{StingerKind::Kill, "Eb", 0, "kill", -6},
           Case{StingerKind::Kill, nullptr, 3, "kill_c", 0},
           Case{StingerKind::Kill, nullptr, -4.2f, "kill_f", 0},
           Case{StingerKind::Milestone, "C", 0, "milestone", 3},
           Case{StingerKind::Milestone, "Fm", 0, "milestone_minor", -4},
           Case{StingerKind::Milestone, "Gsus4", 0, "milestone_open", -2},
           Case{StingerKind::Milestone, nullptr, 3, "milestone", 0},
           Case{StingerKind::BossDown, "Am", 0, "bossdown_minor", 0},
           Case{StingerKind::BossDown, "F", 0, "bossdown", -4},
           Case{StingerKind::Hit, "F", 0, "hit", 0},
           Case{StingerKind::Alarm, "F", 0, "alarm", 0},
       }) {
    const std::optional<Chord> chord = c.chord ? Chord::from_name(c.chord) : std::nullopt;
    const auto ask = audio::choose_stinger(c.kind, chord ? &*chord : nullptr, c.key);
    EXPECT_EQ(ask.motif, c.motif) << (c.chord ? c.chord : "-");
    EXPECT_FLOAT_EQ(ask.semitones, c.semitones) << (c.chord ? c.chord : "-");
  }
  // Past the point where the next song takes over, the beat is the next song's from its entry.
  const music::player::NextEntry next{"verse", 8, 16};
  EXPECT_EQ(audio::landing("rush", 15, next).song, "rush");
  EXPECT_EQ(audio::landing("rush", 16, next).song, "verse");
  EXPECT_DOUBLE_EQ(audio::landing("rush", 17, next).beat, 9);
  EXPECT_EQ(audio::landing("rush", 17, std::nullopt).song, "rush");
}

}  // namespace
