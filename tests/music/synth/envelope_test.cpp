/*
 * Checks the synth's curve, envelope, pitch and stereo helpers against values that can be worked
 * out by hand. Drawn waves and envelopes are both lists of WavePoint whose segments are shaped by
 * a Curve, but a wave wraps round its cycle while an envelope holds its end values. The pitch
 * tests turn steps of a tuning into frequencies and build envelopes for repeats and ramps; the
 * stereo tests cover pan gains and mixing into an interleaved buffer. Each test builds its own
 * inputs, so they can run in any order.
 */
#include "music/synth/envelope.h"

#include <gtest/gtest.h>

#include <cmath>

#include "music/synth/pitch.h"
#include "music/synth/stereo.h"

namespace music::synth {
namespace {

using track::Curve;

TEST(Curve, Shapes) {
  EXPECT_FLOAT_EQ(shape_curve(Curve::linear(), 0.25f), 0.25f);
  // In and out are quarter waves over an angle of t times pi/2. At t = 0.5 that is pi/4, so in
  // gives about 0.293 and out about 0.707.
  EXPECT_NEAR(shape_curve(Curve::in(), 0.5f), 1.0f - std::cos(0.25f * 3.14159265f), 1e-6f);
  EXPECT_NEAR(shape_curve(Curve::out(), 0.5f), std::sin(0.25f * 3.14159265f), 1e-6f);
  EXPECT_NEAR(shape_curve(Curve::ease(), 0.5f), 0.5f, 1e-6f);
  // Every shape has to start at 0 and end at 1, or a segment would miss the values of the points
  // it joins.
  for (Curve c : {Curve::linear(), Curve::in(), Curve::out(), Curve::ease()}) {
    EXPECT_NEAR(shape_curve(c, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(shape_curve(c, 1.0f), 1.0f, 1e-6f);
  }
}

TEST(DrawnWave, WrapsFromLastPointToFirst) {
  const std::vector<WavePoint> pts{{0.25f, 1.0f, Curve::linear()}, {0.75f, -1.0f, Curve::linear()}};
  EXPECT_FLOAT_EQ(sample_wave_at(pts, 0.5f), 0.0f);
  // Wrap segment from 0.75 to 1.25: at 0 (= 1.0) halfway, value 0; at 0.125 (= 1.125) three quarters.
  EXPECT_FLOAT_EQ(sample_wave_at(pts, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(sample_wave_at(pts, 0.125f), 0.5f);
  EXPECT_FLOAT_EQ(sample_wave_at(pts, 0.875f), -0.5f);
  // With no points a single read gives 0, while a whole table comes back empty instead of filled
  // with zeros. One point gives a constant table.
  EXPECT_EQ(sample_wave_at({}, 0.3f), 0.0f);
  EXPECT_TRUE(sample_wave({}, 256).empty());
  EXPECT_EQ(sample_wave(std::vector<WavePoint>{{0.5f, 0.3f, Curve::ease()}}, 4), (Wavetable(4, 0.3f)));
  EXPECT_EQ(sample_wave(pts, 256).size(), 256u);
}

TEST(Envelope, HoldsOutsideItsPoints) {
  const std::vector<WavePoint> pts{{0.2f, 2.0f, Curve::linear()}, {0.6f, 4.0f, Curve::ease()}};
  EXPECT_EQ(sample_envelope({}, 0.5f), 0.0f);
  EXPECT_FLOAT_EQ(sample_envelope(pts, 0.0f), 2.0f);
  // Halfway between 0.2 and 0.6, so halfway from 2 to 4. Linear and ease both give 0.5 there, so
  // the result does not depend on which point's curve shapes the segment.
  EXPECT_FLOAT_EQ(sample_envelope(pts, 0.4f), 3.0f);
  EXPECT_FLOAT_EQ(sample_envelope(pts, 0.9f), 4.0f);
  EXPECT_FLOAT_EQ(sample_envelope(std::vector<WavePoint>{{0.5f, 7.0f, Curve::linear()}}, 0.1f), 7.0f);
}

TEST(Pitch, FrequencyInTunings) {
  const auto& et = equal_temperament();
  EXPECT_FLOAT_EQ(pitch_to_frequency_in(et, 0.0f, 440.0f), 440.0f);
  EXPECT_NEAR(pitch_to_frequency_in(et, 12.0f, 440.0f), 880.0f, 1e-3f);
  EXPECT_NEAR(pitch_to_frequency_in(et, -12.0f, 440.0f), 220.0f, 1e-3f);
  EXPECT_NEAR(pitch_to_frequency_in(et, 0.5f, 440.0f), 440.0f * std::pow(2.0f, 0.5f / 12.0f), 1e-3f);
  // Pentatonic 1, 6/5, 4/3, 3/2, 9/5: step 5 is the octave, step −1 is 9/5 an octave down.
  track::Tuning penta;
  penta.ratios = {1.0f, 1.2f, 4.0f / 3.0f, 1.5f, 1.8f};
  penta.period = 2.0f;
  EXPECT_NEAR(pitch_to_frequency_in(penta, 5.0f, 100.0f), 200.0f, 1e-3f);
  // Step −1 must round down to period −1, degree 4: 100 × 1.8 / 2 = 90. C++ integer division
  // truncates towards zero and would leave a degree of −1, outside the ratios.
  EXPECT_NEAR(pitch_to_frequency_in(penta, -1.0f, 100.0f), 90.0f, 1e-3f);
  // Half a step between 1 and 6/5 lies geometrically between them.
  EXPECT_NEAR(pitch_to_frequency_in(penta, 0.5f, 100.0f), 100.0f * std::sqrt(1.2f), 1e-3f);
  // With no ratios every whole step multiplies by the period.
  track::Tuning bare;
  bare.ratios.clear();
  bare.period = 3.0f;
  EXPECT_NEAR(pitch_to_frequency_in(bare, 2.0f, 10.0f), 90.0f, 1e-3f);
}

TEST(Pitch, RepeatEnvelope) {
  const std::vector<WavePoint> pts{{0.0f, 1.0f, Curve::linear()}, {1.0f, 2.0f, Curve::ease()}};
  // Copy i moves a position p to (i + p) / 3. The end of one copy and the start of the next share
  // a position, so the value jumps there from 2 back to 1.
  const auto r = repeat_envelope(pts, 3);
  ASSERT_EQ(r.size(), 6u);
  const float expected[] = {0.0f, 1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i].position, expected[i], 1e-6f) << i;
  EXPECT_EQ(r[1].value, 2.0f);
  EXPECT_EQ(r[1].curve, Curve::ease());
  EXPECT_EQ(repeat_envelope(pts, 1), pts);
  EXPECT_EQ(repeat_envelope(pts, 0), pts);
}

TEST(Pitch, RampsAreEmptyWhenFlat) {
  // The neutral amount differs: 0 for ramp_curve, 1 for volume_ramp. Either one gives an empty
  // list, not two equal points.
  EXPECT_TRUE(ramp_curve(0.0f, Curve::ease()).empty());
  EXPECT_TRUE(volume_ramp(1.0f, Curve::ease()).empty());
  const auto r = ramp_curve(5.0f, Curve::in());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].curve, Curve::in());
  EXPECT_EQ(r[1].value, 5.0f);
  EXPECT_EQ(volume_ramp(0.5f, Curve::out())[0].value, 1.0f);
}

TEST(Stereo, PanGains) {
  // The squares of the two gains add up to 1 at the centre as at the ends, so the total power
  // stays the same across the pan range.
  const auto centre = pan_gains(0.0f);
  EXPECT_NEAR(centre.left, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(centre.right, std::sqrt(0.5f), 1e-6f);
  const auto left = pan_gains(-3.0f);  // clamped to −1
  EXPECT_NEAR(left.left, 1.0f, 1e-6f);
  EXPECT_NEAR(left.right, 0.0f, 1e-6f);
  const auto right = pan_gains(1.0f);
  EXPECT_NEAR(right.left, 0.0f, 1e-6f);
  EXPECT_NEAR(right.right, 1.0f, 1e-6f);
}

TEST(Stereo, MixGrowsBufferAndHonoursLimit) {
  std::vector<float> buffer;
  const std::vector<float> src{1.0f, 2.0f, 3.0f};
  mix_mono_into_stereo(buffer, src, 10, 0.5f, 0.25f);
  // Three samples from frame 10 need 13 frames, which is 26 interleaved floats; frame f holds left
  // at 2f and right at 2f + 1.
  ASSERT_EQ(buffer.size(), 26u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(buffer[i], 0.0f);
  EXPECT_EQ(buffer[20], 0.5f);
  EXPECT_EQ(buffer[21], 0.25f);
  EXPECT_EQ(buffer[25], 0.75f);
  mix_mono_into_stereo(buffer, src, 11, 1.0f, 1.0f, 12);  // only the first sample fits
  EXPECT_EQ(buffer.size(), 26u);
  // Mixing adds to what is there: frame 11 already held 2 × 0.5 and gains 1. The limit of 12 is an
  // exclusive frame index, so frame 12 keeps its 3 × 0.5.
  EXPECT_EQ(buffer[22], 1.0f + 1.0f);
  EXPECT_EQ(buffer[24], 1.5f);
  std::vector<float> untouched;
  // The start equals the limit, so nothing fits and the buffer must not grow even by silence.
  mix_mono_into_stereo(untouched, src, 5, 1.0f, 1.0f, 5);
  EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace music::synth
