/*
 * Checks how single sounds are turned into voices and played outside a song. A program parsed from
 * text feeds a DocumentBank, the one-shot functions look a sound up there by name and give a Voice
 * or an error, and the voice is then drained directly or through a VoiceSource. The sequence
 * helper is tested apart, as it renders a list of tones straight to samples.
 */
#include "music/system/oneshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "music/track/program.h"

namespace {

using namespace music::system;

music::track::SongProgram bank_program() {
  auto p = music::track::SongProgram::from_sources("b.track", {{"b.track", R"(# Songs

## s
@tempo 120

# Sounds

## plain
sine 1
@decay 0.05

## varied
sine 1
@detune 0.5
@vol-jitter 0.3

## sampled
@sample "nowhere.wav"

## pulse
hard_square 1 duty 0.125
)"}});
  EXPECT_TRUE(p.ok()) << p.error().message();
  return std::move(*p);
}

// Takes the voice by value because filling uses it up. The buffer is sized from remaining() and
// then cut to what fill returned, so a short fill shows up as a shorter vector.
std::vector<float> drain(music::synth::Voice v) {
  std::vector<float> out(v.remaining());
  out.resize(v.fill(out));
  return out;
}

TEST(OneShot, VariationOnlyWhenTheSoundAsksForIt) {
  auto program = bank_program();
  music::render::DocumentBank bank(program);
  auto a = sound_oneshot_varied(bank, "varied", 0, 0.05f);
  auto b = sound_oneshot_varied(bank, "varied", 0, 0.05f);
  ASSERT_TRUE(a.ok() && b.ok());
  // Both calls have the same arguments, so the difference has to come from the variation that each
  // call picks for itself.
  EXPECT_NE(drain(std::move(*a)), drain(std::move(*b)));
  auto c = sound_oneshot_varied(bank, "plain", 0, 0.05f);
  auto d = sound_oneshot_varied(bank, "plain", 0, 0.05f);
  ASSERT_TRUE(c.ok() && d.ok());
  EXPECT_EQ(drain(std::move(*c)), drain(std::move(*d)));
  auto e = sound_oneshot(bank, "varied", 0, 0.05f, 7);
  auto f = sound_oneshot(bank, "varied", 0, 0.05f, 7);
  EXPECT_EQ(drain(std::move(*e)), drain(std::move(*f)));  // the same seed, the same samples
}

TEST(OneShot, SoundsThatCannotBeVoiced) {
  auto program = bank_program();
  music::render::DocumentBank bank(program);
  // A sampler sound is defined in the document but still gets the same message as a name that is
  // not there at all.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {{"sampled", "unknown sound 'sampled'"}, {"missing", "unknown sound 'missing'"}};
  for (auto c : cases) {
    auto v = sound_oneshot(bank, c.name, 0, 0.1f, 0);
    ASSERT_FALSE(v.ok()) << c.name;
    EXPECT_EQ(v.error().message(), c.message);
  }
  EXPECT_TRUE(sound_oneshot(bank, "triangle", 0, 0.1f, 0).ok());  // a default instrument
}

TEST(OneShot, VoiceSourceBlocksThePulseWaveOffset) {
  auto program = bank_program();
  music::render::DocumentBank bank(program);
  auto raw = sound_oneshot(bank, "pulse", -12, 1.0f, 0);
  auto played = sound_oneshot(bank, "pulse", -12, 1.0f, 0);
  ASSERT_TRUE(raw.ok() && played.ok());
  const std::vector<float> voice = drain(std::move(*raw));
  // Read as the audio thread does, block by block.
  VoiceSource source(std::move(*played));
  std::vector<float> heard;
  std::vector<float> block(256);
  while (std::size_t n = source.read(block)) heard.insert(heard.end(), block.begin(), block.begin() + n);
  // Equal lengths mean the source neither drops nor adds samples, so the same subspan covers the
  // same stretch of time in both vectors below.
  ASSERT_EQ(heard.size(), voice.size());
  const auto mean_and_rms = [](std::span<const float> x) {
    double sum = 0, squares = 0;
    for (float v : x) sum += v, squares += static_cast<double>(v) * v;
    return std::pair{sum / x.size(), std::sqrt(squares / x.size())};
  };
  // The held part, after the blocker has settled: the raw wave's offset is most of its RMS.
  const auto [raw_dc, raw_rms] = mean_and_rms(std::span<const float>(voice).subspan(13230, 26460));
  const auto [dc, rms] = mean_and_rms(std::span<const float>(heard).subspan(13230, 26460));
  // An ideal pulse with duty 0.125 has mean 0.125 − 0.875 = −0.75 and RMS 1, well over the half
  // asked for. With the mean removed the RMS is √(1 − 0.5625) ≈ 0.66, so the next check also
  // proves that the wave itself survives.
  EXPECT_GT(std::fabs(raw_dc), 0.5 * raw_rms);
  EXPECT_GT(rms, 0.5 * raw_rms);
  EXPECT_LT(std::fabs(dc), 0.01 * rms);
}

TEST(OneShot, SequenceStepsLastTheirLengthWithoutGaps) {
  Tone one[] = {{440, 0.01f}};
  EXPECT_EQ(sequence(one).size(), 441u);
  Tone two[] = {{220, 0.05f}, {110, 0.1f}};
  auto samples = sequence(two);
  // 0.05 s and 0.1 s at 44100 Hz are 2205 and 4410 samples; a gap or an overlap between the steps
  // would change the sum.
  EXPECT_EQ(samples.size(), 2205u + 4410u);
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  EXPECT_GT(peak, 0.2f);
  EXPECT_LE(peak, 0.5f + 1e-5f);
  EXPECT_TRUE(sequence(std::span<const Tone>{}).empty());
}

}  // namespace
