// Sounds, effects, waves, tunings, snapshots, reverb presets and subtitles.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

namespace music::track {
namespace {

using testing::parse_error;
using testing::parse_ok;

// Parses sounds and the smaller blocks around them, then compares the resulting values or the
// exact error text. The helper here wraps a body in the headings of a single sound and returns
// that sound, or a default one if the document holds none. Blocks of other kinds are written out
// as full documents and fetched by name or index. Effects are also written back to text and parsed
// again, which ties the writer to the parser.
Sound sound_of(std::string_view body) {
  TrackDocument doc = parse_ok("# Sounds\n## s\n" + std::string(body));
  return doc.sections.sounds.items.empty() ? Sound{} : doc.sections.sounds.items[0].value;
}

TEST(SoundBlock, HarmonicLinesAndShorthands) {
  // Shorthands expand to a wave and a multiplier: sub is a triangle at 0.5, fifth a sine at 1.5
  // and octave a sine at 2. After the word wave the name is taken literally, so tri@3 stays tri
  // and does not become triangle. An unknown name such as my_wave is kept without an error.
  Sound sound = sound_of(
      "saw 0.5\nhard_square 0.5 duty 0.125\nsine@2 0.05\ntri 1\nsquare 1\nsub 1\nfifth 1\noctave 1\n"
      "wave tri@3 0.2\nmy_wave 0.1\n");
  const std::vector<Harmonic> expected{
      {"saw", 1, 0.5f, 0},      {"hard_square", 1, 0.5f, 0.125f},
      {"sine", 2, 0.05f, 0},    {"triangle", 1, 1, 0},
      {"soft_square", 1, 1, 0}, {"triangle", 0.5f, 1, 0},
      {"sine", 1.5f, 1, 0},     {"sine", 2, 1, 0},
      {"tri", 3, 0.2f, 0},      {"my_wave", 1, 0.1f, 0},
  };
  EXPECT_EQ(sound.harmonics, expected);
  // A sound may consist of directives alone; its harmonic list is then empty.
  EXPECT_TRUE(sound_of("@noise 1\n").harmonics.empty());
}

TEST(SoundBlock, Directives) {
  Sound sound = sound_of(
      "@attack 0.01 linear\n@decay 0.2\n@release 0.3 ease-out\n@sustain 0.5\n@volume 0.8\n@noise 0.1\n"
      "@distortion 0.2\n@detune 0.03\n@vol-jitter 0.1\n@duty_sweep 0.4\n@steps 8\n@vibrato 5.5 0.15\n"
      "@tremolo 3 0.2 triangle\n@slide -30 0.09\n@filter 1200 800 0.5 ease-in\n@arpeggio 0 7 rate 12\n"
      "@sample \"kick.wav\"\n@sample \"low tom.wav\" @-12..0.5\n@voice ghost tilt 0.2 ensemble 3\n@volume "
      "0.6\n");
  EXPECT_EQ(sound.envelope.attack, (TimedCurve{0.01f, Curve::linear()}));
  // A stage without a named curve gets ease, while attack and release above and below show an
  // explicit one.
  EXPECT_EQ(sound.envelope.decay, (TimedCurve{0.2f, Curve::ease()}));
  EXPECT_EQ(sound.envelope.release.curve, Curve::out());
  EXPECT_EQ(sound.envelope.sustain, 0.5f);
  EXPECT_EQ(sound.volume, 0.6f);  // repeated: the later one
  EXPECT_EQ(sound.steps, 8u);
  // No wave was named, so the field stays empty here and is not filled with a default name.
  EXPECT_EQ(sound.vibrato, (Lfo{5.5f, 0.15f, ""}));
  EXPECT_EQ(sound.tremolo, (Lfo{3, 0.2f, "triangle"}));
  EXPECT_EQ(sound.slide, (Slide{-30, 0.09f}));
  EXPECT_EQ(sound.filter, (Filter{1200, 800, 0.5f, Curve::in()}));
  // Offsets are read up to the word rate, and the number after it is the speed.
  EXPECT_EQ(sound.arpeggio, (Arpeggio{{0, 7}, 12}));
  ASSERT_EQ(sound.sample_zones.size(), 2u);
  // A sample without a range has no lower bound, expressed as minus infinity, so low needs no
  // separate flag.
  EXPECT_TRUE(std::isinf(sound.sample_zones[0].low) && sound.sample_zones[0].low < 0);
  // The quotes keep the space in the file name. The range is split at the double dot, which leaves
  // the single dot in 0.5 to the number.
  EXPECT_EQ(sound.sample_zones[1], (SampleZone{"low tom.wav", -12, 0.5f}));
  ASSERT_TRUE(sound.voice);
  EXPECT_EQ(sound.voice->preset, "ghost");
  EXPECT_EQ(sound.voice->params.tilt, 0.2f);
  // A voice parameter that was not given stays unset, which differs from one given as 0.
  EXPECT_FALSE(sound.voice->params.breathiness);
  EXPECT_EQ(sound.voice->ensemble, 3u);
}

TEST(SoundBlock, ErrorsCarryDocumentAndBlockLines) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each line breaks one rule, and the message names the field that failed. The first filter case
  // fails on the cutoff and the second on env, which shows that the values are checked from left
  // to right. Of the sample ranges, a bare '@' and one without a double dot get different
  // messages.
  const Case cases[] = {
      {"sine", "missing weight for 'sine'"},
      {"sine loud", "invalid number for wave weight: 'loud'"},
      {"sine@x 1", "invalid number for multiplier: 'x'"},
      {"hard_square 0.5 duty 1.5", "duty must be within 0..1"},
      {"saw 1 bright", "unexpected harmonic token 'bright' (only 'duty <width>')"},
      {"wave w", "wave needs <name> <weight>"},
      {"@attack", "attack needs a duration"},
      {"@release", "release needs a duration"},
      {"@attack 0.1 wobbly", "unknown curve 'wobbly' (expected linear, ease-in, ease-out or ease)"},
      {"@noise lots", "invalid number for noise: 'lots'"},
      {"@vol-jitter x", "invalid number for vol-jitter: 'x'"},
      {"@steps", "steps needs a value"},
      {"@steps -2", "invalid steps count '-2'"},
      {"@vibrato 5", "vibrato needs <rate> <depth>"},
      {"@tremolo", "tremolo needs <rate> <depth>"},
      {"@slide 1 x", "invalid number for slide time: 'x'"},
      {"@filter x", "invalid number for filter cutoff: 'x'"},
      {"@filter 100 x 1", "invalid number for filter env: 'x'"},
      {"@arpeggio rate 3", "arpeggio needs offsets"},
      {"@sample kick.wav", "sample needs a quoted file: sample \"kick.wav\""},
      {"@sample \"kick.wav\" @", "sample range needs '<low>..<high>' after '@'"},
      {"@sample \"kick.wav\" @1-2", "sample range must be '<low>..<high>'"},
      {"@sample \"kick.wav\" @a..2", "invalid number for sample range low: 'a'"},
      {"@sample \"kick.wav\" loud", "unexpected sample token 'loud'"},
      {"@voice", "voice needs a preset name"},
      {"@voice ghost pitch 2", "unknown voice parameter 'pitch'"},
      {"@voice ghost ensemble", "voice 'ensemble' needs a singer count"},
      {"@voice ghost ensemble many", "invalid ensemble count 'many'"},
      {"@reverb 1", "unknown sound directive 'reverb'"},
  };
  // Two heading lines, the volume and a blank line come first, so the bad line is 5 in the
  // document and 3 in its block. Unlike song errors, these carry both numbers.
  for (const Case& c : cases)
    EXPECT_EQ(parse_error("# Sounds\n## s\n@volume 1\n\n" + std::string(c.line) + "\n"),
              "line 5: line 3: " + std::string(c.message))
        << c.line;
}

TEST(Effects, EveryKind) {
  struct Case {
    const char* text;
    Effect expected;
  };
  // The token after the effect name can change the type: param selects the parameter-driven
  // filters, and for reverb a number starts the settings while a word is a preset reference. A
  // reverb with one number leaves its other fields at their defaults.
  const Case cases[] = {
      {"lowpass 1800", Lowpass{1800}},
      {"lowpass param focus 400 4000", LowpassParam{"focus", 400, 4000}},
      {"highpass 300", Highpass{300}},
      {"highpass param x 1 2", HighpassParam{"x", 1, 2}},
      {"echo 0.3 0.4 0.25", Echo{0.3f, 0.4f, 0.25f}},
      {"delay_sync 0.75 0.3 0.2", DelaySync{0.75f, 0.3f, 0.2f}},
      {"tremolo 4 0.5", TremoloEffect{4, 0.5f}},
      {"bitcrusher 8", Bitcrusher{8}},
      {"compressor -12 4 0.01 0.2", Compressor{-12, 4, 0.01f, 0.2f}},
      {"eq 3 -2 200 5000", Eq{3, -2, 200, 5000}},
      {"reverb 0.8 0.5 0.3 0.02", Reverb{0.8f, 0.5f, 0.3f, 0.02f}},
      {"reverb 0.8", Reverb{0.8f}},
      {"reverb hall", ReverbPresetRef{"hall"}},
  };
  for (const Case& c : cases) {
    auto effect = parse_effect(c.text, 1);
    ASSERT_TRUE(effect.ok()) << c.text << ": " << effect.error().message();
    EXPECT_EQ(*effect, c.expected) << c.text;
    // The values are compared and not the texts, so the writer is free to spell out defaults, as
    // long as the parser reads the same effect back.
    auto again = parse_effect(effect_text(*effect), 1);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *effect) << effect_text(*effect);
  }
}

TEST(AudioFilenames, RecogniseTheFourExtensions) {
  // Case is ignored and the last dot decides. The extension has to match in full, so .wave fails
  // although it begins with .wav, and a bare mp3 without a dot is no file name.
  EXPECT_TRUE(is_audio_filename("KICK.WAV"));
  EXPECT_TRUE(is_audio_filename("a.b.flac"));
  EXPECT_TRUE(is_audio_filename("x.Ogg"));
  EXPECT_FALSE(is_audio_filename("kick.wave"));
  EXPECT_FALSE(is_audio_filename("mp3"));
}

TEST(DefaultInstrument, OnlyForStandardWaves) {
  auto saw = default_instrument("saw");
  ASSERT_TRUE(saw);
  // The fallback is a single harmonic at multiplier 1 and full weight; loudness is held down by
  // the volume instead.
  EXPECT_EQ(saw->harmonics, (std::vector<Harmonic>{{"saw", 1, 1, 0}}));
  EXPECT_EQ(saw->envelope.attack.time, 0.004f);
  EXPECT_EQ(saw->envelope.decay.time, 0.04f);
  EXPECT_EQ(saw->volume, 0.4f);
  for (const char* name : {"sine", "hill", "triangle", "hard_square", "soft_square"})
    EXPECT_TRUE(default_instrument(name)) << name;
  // The shorthand tri works in harmonic lines, but here the full wave name is required. An unknown
  // name gives no instrument, so a missing sound such as kick is not silently replaced.
  EXPECT_FALSE(default_instrument("tri"));
  EXPECT_FALSE(default_instrument("kick"));
}

TEST(WaveBlock, VerticesAndErrors) {
  // A vertex without a curve gets ease, as envelope stages do.
  TrackDocument doc = parse_ok("# Waves\n## w\n0 0\n0.5 1 linear\n1 0\n");
  EXPECT_EQ(
      doc.sections.waves.items[0].value.vertices,
      (std::vector<WavePoint>{{0, 0, Curve::ease()}, {0.5f, 1, Curve::linear()}, {1, 0, Curve::ease()}}));
  // The order is checked against the previous vertex, so the error falls on the second line. Equal
  // x values are within the rule, which permits a vertical step.
  EXPECT_EQ(parse_error("# Waves\n## w\n0.5 0\n0.2 1\n"),
            "line 4: line 2: wave vertices must run in non-decreasing x");
  EXPECT_EQ(parse_error("# Waves\n## w\n2 0\n"), "line 3: line 1: wave x must be within 0..=1");
  EXPECT_EQ(parse_error("# Waves\n## w\nx 0\n"), "line 3: line 1: invalid number for wave x: 'x'");
}

TEST(Tunings, RatiosStepsAndPeriods) {
  TrackDocument doc = parse_ok(
      "# Tunings\n## penta\n1\n6/5\n4/3\n3/2\n9/5\n## et\nequal 12\n## empty\n## scaled\n2\n3\n## "
      "tri\nperiod 3\nequal 13\n");
  const Tuning& penta = *doc.sections.tunings.get("penta");
  // Five ratios make one period of 2, so degree 5 wraps to the first ratio an octave up: 1 * 2.
  EXPECT_FLOAT_EQ(penta.ratio(5), 2.0f);
  // Negative degrees wrap downwards: -1 is the last ratio one period lower, 1.8 / 2 = 0.9.
  EXPECT_FLOAT_EQ(penta.ratio(-1), 0.9f);
  EXPECT_FLOAT_EQ(penta.ratio(1), 1.2f);
  // Fractions are interpolated by ratio and not linearly. Degree 4.5 lies between 1.8 and the 2.0
  // that opens the next period, giving about 1.897, where a linear middle would be 1.9.
  EXPECT_FLOAT_EQ(penta.ratio(4.5f), 1.8f * std::sqrt(2.0f / 1.8f));
  const Tuning& et = *doc.sections.tunings.get("et");
  EXPECT_EQ(equal_steps(et), 12u);
  EXPECT_FLOAT_EQ(et.ratio(7), std::pow(2.0f, 7.0f / 12.0f));
  EXPECT_FLOAT_EQ(et.ratio(-12), 0.5f);
  // A tuning without lines still holds the ratio 1, so a lookup has something to wrap around.
  EXPECT_EQ(doc.sections.tunings.get("empty")->ratios, std::vector<float>{1.0f});
  // Ratios are divided by the first one, so 2 and 3 become 1 and 1.5 and degree 0 is the root.
  EXPECT_EQ(doc.sections.tunings.get("scaled")->ratios, (std::vector<float>{1.0f, 1.5f}));
  // These 13 equal steps divide a period of 3, and no step count is reported for them. The tuning
  // itself still works: 13 steps up give 3.
  EXPECT_FALSE(equal_steps(*doc.sections.tunings.get("tri")));
  EXPECT_FLOAT_EQ(doc.sections.tunings.get("tri")->ratio(13), 3.0f);
  std::string out;
  et.serialize(out);
  // Equal steps are written in their short form again and not as twelve rounded ratios.
  EXPECT_EQ(out, "equal 12\n");
  // A first ratio of 0 cannot be divided by, so this list is kept as given, while the next one is
  // scaled to start at 1.
  EXPECT_EQ(Tuning::from_ratios(2, {0, 2}).ratios, (std::vector<float>{0, 2}));
  EXPECT_EQ(Tuning::from_ratios(2, {2, 3}).ratios, (std::vector<float>{1, 1.5f}));
  EXPECT_EQ(Tuning::standard(), Tuning::equal(12, 2));
}

TEST(Tunings, Errors) {
  // The denominator is checked before dividing, since a float division by zero would quietly give
  // infinity.
  EXPECT_EQ(parse_error("# Tunings\n## t\n3/0\n"), "line 3: line 1: ratio has zero denominator");
  EXPECT_EQ(parse_error("# Tunings\n## t\nequal\n"), "line 3: line 1: equal needs a step count");
  EXPECT_EQ(parse_error("# Tunings\n## t\nequal x\n"), "line 3: line 1: invalid step count 'x'");
  EXPECT_EQ(parse_error("# Tunings\n## t\nperiod\n"), "line 3: line 1: period needs a ratio");
  // With a slash the message names the half that failed; without one, as in 'five', it speaks of
  // the ratio as a whole.
  EXPECT_EQ(parse_error("# Tunings\n## t\na/2\n"), "line 3: line 1: invalid number for ratio numerator: 'a'");
  EXPECT_EQ(parse_error("# Tunings\n## t\nfive\n"), "line 3: line 1: invalid number for ratio: 'five'");
}

TEST(Snapshots, ReverbPresetsAndSubtitles) {
  TrackDocument doc = parse_ok(
      "# Snapshots\n## calm\nfury 0.1\nrisk 0\n# Reverb\n## hall\nroom_size 0.9\nmix 0.2\n"
      "# Subtitles\n## verse\n8 SECOND  PART\n0 VERSE\n");
  EXPECT_EQ(doc.sections.snapshots.get("calm")->entries,
            (std::vector<SnapshotEntry>{{"fury", 0.1f}, {"risk", 0}}));
  const ReverbPreset& hall = *doc.sections.reverb_presets.get("hall");
  EXPECT_EQ(hall.room_size, 0.9f);
  EXPECT_EQ(hall.mix, 0.2f);
  // A key that is not given keeps the default of the struct. Comparing with a fresh ReverbPreset
  // lets that default change without touching this test.
  EXPECT_EQ(hall.decay, ReverbPreset{}.decay);
  // Subtitles are sorted by beat, although beat 8 was written first, and the double space inside
  // the text is kept.
  EXPECT_EQ(doc.sections.subtitles.get("verse")->subtitles,
            (std::vector<Subtitle>{{0, "VERSE"}, {8, "SECOND  PART"}}));
  EXPECT_EQ(parse_error("# Snapshots\n## s\nfury\n"),
            "line 3: line 1: snapshot entry needs '<param> <value>'");
  EXPECT_EQ(parse_error("# Snapshots\n## s\nfury x\n"), "line 3: line 1: invalid snapshot value 'x'");
  EXPECT_EQ(parse_error("# Reverb\n## r\nsize 1\n"), "line 3: line 1: unknown reverb key 'size'");
  EXPECT_EQ(parse_error("# Reverb\n## r\nmix x\n"), "line 3: line 1: invalid reverb value 'x'");
  // Subtitle errors keep their block line number only.
  EXPECT_EQ(parse_error("# Subtitles\n## s\n0 A\nsoon B\n"),
            "line 2: invalid number for subtitle beat: 'soon'");
}

}  // namespace
}  // namespace music::track
