/*
 * Drives the music director on a silent output with no tracks, so volumes, clock and parameters
 * can be checked without a song playing. Updates pass in a time step and an input, which are read
 * back as beat, parameters and speed; a restart puts the beat at zero and the parameters at their
 * defaults.
 */
#include "audio/audio.h"

#include <gtest/gtest.h>

#include "music/system/sound_system.h"

namespace {

using audio::Audio;
using music::system::SoundSystem;

TEST(AudioDirector, VolumesAreClampedToUnitRange) {
  Audio a(SoundSystem::silent(), {});
  EXPECT_FLOAT_EQ(a.music_volume(), 0.25f);
  EXPECT_FLOAT_EQ(a.effects_volume(), 0.25f);
  a.set_music_volume(1.5f);
  a.set_effects_volume(-1.0f);
  EXPECT_FLOAT_EQ(a.music_volume(), 1.0f);
  EXPECT_FLOAT_EQ(a.effects_volume(), 0.0f);
}

TEST(AudioDirector, SilentBeatFollowsTheFallbackClock) {
  Audio a(SoundSystem::silent(), {});
  for (int i = 0; i < 60; ++i) a.update(1.0f / 60, {});
  EXPECT_FALSE(a.song_beat().has_value());
  // Sixty steps of 1/60 s make one second, and 132 beats a minute give 132 / 60 = 2.2 beats.
  EXPECT_NEAR(a.beat(), 2.2f, 1e-4f);
  a.restart();
  EXPECT_FLOAT_EQ(a.beat(), 0.0f);
}

TEST(AudioDirector, TheInputBecomesTheSongParametersUntilARestart) {
  Audio a(SoundSystem::silent(), {});
  a.update(1.0f / 60, {.combat = 0.7f, .boss = 2, .act = 2, .dread = 1, .key_offset = 3});
  const auto p = a.parameters();
  EXPECT_FLOAT_EQ(p.at("combat"), 0.7f);
  EXPECT_FLOAT_EQ(p.at("boss"), 2.0f);
  EXPECT_FLOAT_EQ(p.at("act"), 2.0f);
  EXPECT_FLOAT_EQ(p.at("dread"), 1.0f);
  EXPECT_FLOAT_EQ(a.input().key_offset, 3.0f);

  a.restart();
  const auto fresh = a.parameters();
  for (const char* name : {"combat", "boss", "rage", "swarm", "barrage", "risk", "fury", "dread", "focus"})
    EXPECT_FLOAT_EQ(fresh.at(name), 0.0f) << name;
  EXPECT_FLOAT_EQ(fresh.at("act"), 1.0f);
  // The nine names looped over above plus "act", which starts at 1 instead of 0.
  EXPECT_EQ(fresh.size(), 10u);
  EXPECT_EQ(a.input(), audio::MusicInput{});
  EXPECT_TRUE(a.current_cues().empty());
}

TEST(AudioDirector, SpeedChangesBelowOneHundredthAreNotSent) {
  Audio a(SoundSystem::silent(), {});
  // 0.995 is 0.005 away from the applied 1.0, so it is held back.
  a.update(1.0f / 60, {.speed = 0.995f});
  EXPECT_FLOAT_EQ(a.applied_speed(), 1.0f);
  a.update(1.0f / 60, {.speed = 0.5f});
  EXPECT_FLOAT_EQ(a.applied_speed(), 0.5f);
}

}  // namespace
