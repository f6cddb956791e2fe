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
  for (int i = 0; i < 60; ++i) a.update(1.0f / 60);
  EXPECT_FALSE(a.song_beat().has_value());
  EXPECT_NEAR(a.beat(), 2.2f, 1e-4f);
  a.restart();
  EXPECT_FLOAT_EQ(a.beat(), 0.0f);
}

TEST(AudioDirector, RestartResetsParametersAndSteering) {
  Audio a(SoundSystem::silent(), {});
  a.set_combat(0.7f);
  a.set_pulse("custom", 2.0f);
  a.set_key_offset(3);
  a.start_slow_down();
  a.restart();
  const auto& p = a.parameters();
  for (const char* name : {"combat", "boss", "rage", "swarm", "barrage", "risk", "fury", "dread", "focus"})
    EXPECT_FLOAT_EQ(p.at(name), 0.0f) << name;
  EXPECT_FLOAT_EQ(p.at("act"), 1.0f);
  EXPECT_FLOAT_EQ(p.at("custom"), 2.0f);  // restart only resets the game's own parameters
  EXPECT_FLOAT_EQ(a.key_offset(), 0.0f);
  EXPECT_FLOAT_EQ(a.slow_timer(), 0.0f);
  EXPECT_TRUE(a.current_cues().empty());
}

TEST(AudioDirector, SpeedChangesBelowOneHundredthAreNotSent) {
  Audio a(SoundSystem::silent(), {});
  a.set_base_speed(0.995f);
  a.update(1.0f / 60);
  EXPECT_FLOAT_EQ(a.applied_speed(), 1.0f);
  a.set_base_speed(0.5f);
  a.update(1.0f / 60);
  EXPECT_FLOAT_EQ(a.applied_speed(), 0.5f);
}

TEST(AudioDirector, SlowDownFollowsItsCurve) {
  Audio a(SoundSystem::silent(), {});
  a.start_slow_down();
  a.update(0.0f);
  EXPECT_NEAR(a.applied_speed(), 0.55f, 1e-6f);
  a.update(0.55f);  // half way: 0.55 + 0.45 * 0.25
  EXPECT_NEAR(a.applied_speed(), 0.6625f, 1e-5f);
  a.update(1.0f);
  EXPECT_FLOAT_EQ(a.slow_timer(), 0.0f);
  EXPECT_FLOAT_EQ(a.applied_speed(), 1.0f);
}

}  // namespace
