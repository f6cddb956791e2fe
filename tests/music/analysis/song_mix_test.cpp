// A small song rendered and mixed as the song player starts it.
#include <gtest/gtest.h>

#include <cmath>

#include "music/analysis/loudness.h"
#include "music/analysis/signal.h"
#include "music/analysis/song_mix.h"

namespace {

using namespace music::analysis;
using music::track::SongProgram;

// The parameter lift drives tone_Lift twice: its volume, as lift * 0.5, and its low-pass effect.
// The bed depends on no parameter, and the third layer is muted.
constexpr const char* kSong = R"(# Songs

## tone

@tempo 120
@length 4
@layer tone_Bed
@layer tone_Lift
@layer tone_Muted

# Layers

## tone_Bed

@loop 2
sine 0 0 2

## tone_Lift

@loop 4 @volume param lift 0.5
@effect lowpass param lift 200 8000
sine 0 12 4

## tone_Muted

@mute true
sine 0 24 4
)";

SongProgram program() {
  auto p = SongProgram::from_sources("tone.track", {{"tone.track", kSong}});
  EXPECT_TRUE(p) << p.error().message();
  return std::move(p).value();
}

TEST(SongMix, RendersLoopsAndVolumesAsThePlayerStartsTheSong) {
  const SongProgram p = program();
  LayerCache cache;
  auto song = render_song(p, "tone", {}, std::nullopt, cache);
  // 4 * 60 / 120 = 2 seconds, at 44,100 frames per second.
  ASSERT_TRUE(song) << song.error().message();
  // 4 beats at 120 bpm.
  EXPECT_EQ(song->end_frame, 88200u);
  // A muted layer keeps its slot as an empty buffer, so buffers and volumes share the layers'
  // indices.
  ASSERT_EQ(song->buffers.size(), 3u);
  EXPECT_TRUE(song->buffers[0] && song->buffers[1]);
  EXPECT_FALSE(song->buffers[2]);  // muted
  EXPECT_EQ(song->loop_start(0), 0u);

  // At its default the bound layer is silent; the mix runs to the end frame, the bed looping twice.
  const std::vector<float> volumes = song_volumes(*song, song->params);
  EXPECT_EQ(volumes[1], 0.0f);
  const std::vector<float> mix = mix_song(*song, volumes);
  // Samples are interleaved stereo, two per frame, hence the factor 2 here and in the offsets
  // below.
  ASSERT_EQ(mix.size(), 2u * 88200u);
  // The bed's loop is 2 beats, or 44,100 frames. Frame 60,000 lies in its second pass, and the
  // other layers are silent, so sound here shows that the loop repeats.
  EXPECT_GT(measure_signal(std::span(mix).subspan(2 * 60000, 2 * 1000)).rms, 0.05);

  const auto quiet = measure_loudness(mix, false);
  song = render_song(p, "tone", {{"lift", 1.0f}}, std::nullopt, cache);
  ASSERT_TRUE(song);
  // lift 1 * 0.5 = 0.5.
  EXPECT_EQ(layer_volume(*song->layers[1], song->params), 0.5f);
  const auto loud = measure_loudness(mix_song(*song, song_volumes(*song, song->params)), false);
  ASSERT_TRUE(quiet && loud);
  EXPECT_GT(loud->integrated_lufs, quiet->integrated_lufs + 1.0);
}

TEST(SongMix, CacheRendersALayerAgainOnlyWhenItsEffectParameterChanges) {
  const SongProgram p = program();
  LayerCache cache;
  auto first = render_song(p, "tone", {{"lift", 0.0f}}, std::nullopt, cache);
  auto again = render_song(p, "tone", {{"lift", 0.0f}, {"other", 3.0f}}, std::nullopt, cache);
  // Moving lift from 0 to 1 changes the low-pass, so the buffer of tone_Lift must differ. The
  // parameter "other" is read by no layer, so adding it above leaves that buffer equal.
  auto brighter = render_song(p, "tone", {{"lift", 1.0f}}, std::nullopt, cache);
  ASSERT_TRUE(first && again && brighter);
  EXPECT_EQ(first->buffers[0], brighter->buffers[0]);  // the bed reads no parameter
  EXPECT_EQ(first->buffers[1], again->buffers[1]);
  EXPECT_NE(first->buffers[1], brighter->buffers[1]);
}

TEST(SongMix, UnknownSongFails) {
  const SongProgram p = program();
  LayerCache cache;
  auto missing = render_song(p, "nope", {}, std::nullopt, cache);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "unknown song 'nope'");
}

}  // namespace
