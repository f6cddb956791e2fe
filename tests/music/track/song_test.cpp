// Song blocks: directives, jumps, markers, the tempo curve and their errors.
#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

namespace music::track {
namespace {

using testing::parse_error;
using testing::parse_ok;

Song song_of(std::string_view body) {
  TrackDocument doc = parse_ok("# Songs\n## s\n" + std::string(body));
  // After a failed parse, parse_ok has recorded the failure and returned an empty document. The
  // check avoids indexing an empty list, and the test carries on with a default Song.
  return doc.sections.songs.items.empty() ? Song{} : doc.sections.songs.items[0].value;
}

// A block with no directives is still valid. Ratio 1 means the tempo does not change, and an unset
// length stays empty instead of becoming 0.
TEST(SongBlock, EmptyBlockHasDefaults) {
  Song song = song_of("");
  EXPECT_EQ(song.tempo.bpm, 120.0f);
  EXPECT_EQ(song.tempo.ratio, 1.0f);
  EXPECT_EQ(song.signature, (Signature{4, 4}));
  EXPECT_FALSE(song.length);
  EXPECT_TRUE(song.layers.empty());
  EXPECT_TRUE(song.jumps.empty());
}

// Repeated directives and markers out of beat order are mixed in on purpose, so the checks also
// cover which value wins and how markers are stored.
TEST(SongBlock, ReadsEveryDirective) {
  Song song = song_of(
      "@tempo 100 132\n@length 8\n@signature 3\n@seed +42\n@param fury\n@param act 1\n@param act 2\n"
      "@marker 6 b\n@marker 2 a\n@layer Pad One\n@tempo param speed 0.5\n");
  // The later "@tempo param speed 0.5" adds a binding but leaves the plain tempo in place, so 100
  // bpm survives it.
  EXPECT_EQ(song.tempo.bpm, 100.0f);
  // The end tempo is stored as a ratio to the start: 132 / 100 = 1.32.
  EXPECT_FLOAT_EQ(song.tempo.ratio, 1.32f);
  EXPECT_EQ(song.tempo_param, (TempoParam{"speed", 0.5f}));
  EXPECT_EQ(song.length, 8.0f);
  // "@signature 3" gives no beat unit, which stays at 4.
  EXPECT_EQ(song.signature, (Signature{3, 4}));
  EXPECT_EQ(song.seed, 42u);
  // A parameter without a default starts at 0. When "act" is declared twice, the later value, 2,
  // replaces the first.
  EXPECT_EQ(song.params, (std::map<std::string, float>{{"act", 2.0f}, {"fury", 0.0f}}));
  ASSERT_EQ(song.markers.size(), 2u);
  EXPECT_EQ(song.markers[0].name, "a");  // sorted by beat
  // The layer name runs to the end of the line, so it may contain spaces.
  EXPECT_EQ(song.layers, std::vector<std::string>{"Pad One"});
  // A later plain tempo clears the parameter binding; a zero start tempo keeps the ratio at 1.
  Song flat = song_of("@tempo param speed\n@tempo 0 132\n");
  EXPECT_FALSE(flat.tempo_param);
  EXPECT_EQ(flat.tempo.ratio, 1.0f);
}

// "@jump" and "@jump-at" lines go to separate lists, each in source order. The indexes below
// therefore count lines of one kind: jumps[5] is "boss if boss > 0 at bar", although two
// "@jump-at" lines stand before it.
TEST(SongBlock, JumpClauses) {
  Song song = song_of(
      "@jump verse\n@jump verse 8 if plays >= 3\n@jump boss tempo *1.5 if boss > 0\n"
      "@jump rush tempo \u00D70.5\n@jump wire 2 tempo 140 via fill sound lead if random < 0.25\n"
      "@jump-at intro x\n@jump-at 12 y 4\n@jump boss if boss > 0 at bar\n@jump rush at beat if fury > 1\n"
      "@jump-at 8 wire at bar\n");
  // Stops the test here on a wrong count, since the checks below index up to 6.
  ASSERT_EQ(song.jumps.size(), 7u);
  EXPECT_EQ(song.jumps[0], (Jump{"verse", {}, {}, {}, 0.0f, {}}));
  EXPECT_FALSE(song.jumps[4].lines);
  // "at" may follow the condition or come before it.
  EXPECT_EQ(song.jumps[5].lines, JumpLines::Bar);
  EXPECT_EQ(song.jumps[5].condition->source.param, "boss");
  EXPECT_EQ(song.jumps[6].lines, JumpLines::Beat);
  EXPECT_EQ(song.jumps[6].condition->value, 1.0f);
  EXPECT_EQ(song.jumps[1].skip, 8.0f);
  EXPECT_EQ(song.jumps[1].condition,
            (Condition{{ConditionSource::Kind::Plays, ""}, Comparison::GreaterEqual, 3.0f}));
  // A factor after "*" is kept as Carry with its value, while a bare number, as in jumps[4], is an
  // Absolute tempo.
  EXPECT_EQ(song.jumps[2].tempo, (JumpTempo{JumpTempo::Kind::Carry, 1.5f}));
  EXPECT_EQ(song.jumps[2].condition->source, (ConditionSource{ConditionSource::Kind::Param, "boss"}));
  // The multiplication sign U+00D7 is read the same way as "*".
  EXPECT_EQ(song.jumps[3].tempo, (JumpTempo{JumpTempo::Kind::Carry, 0.5f}));
  EXPECT_EQ(song.jumps[4].tempo, (JumpTempo{JumpTempo::Kind::Absolute, 140.0f}));
  EXPECT_EQ(song.jumps[4].via, (Via{"fill", "lead"}));
  EXPECT_EQ(song.jumps[4].condition->source.kind, ConditionSource::Kind::Random);
  ASSERT_EQ(song.jump_ats.size(), 3u);
  EXPECT_EQ(song.jump_ats[2].jump.lines, JumpLines::Bar);
  // Text that is not a number is kept as a marker name; "12" in the next "@jump-at" becomes a
  // beat.
  EXPECT_EQ(song.jump_ats[0].at, SongPosition{std::string("intro")});
  EXPECT_EQ(song.jump_ats[0].jump.target, "x");
  EXPECT_EQ(song.jump_ats[1].at, SongPosition{12.0f});
  // In "@jump-at 12 y 4" the number before the target is the place and the one after it is the
  // skip.
  EXPECT_EQ(song.jump_ats[1].jump.skip, 4.0f);
}

// The first name on a "|" line is the layer itself. The others are stored under that layer's
// index, here 0, so "bass" at index 1 adds no alternates to the layer list.
TEST(SongBlock, LayerLinesWithAlternates) {
  Song song = song_of("@passes plays\n@layer Pad One | Pad Two | p3\n@layer bass\n");
  EXPECT_EQ(song.layers, (std::vector<std::string>{"Pad One", "bass"}));
  EXPECT_EQ(song.layer_alternates.at(0), (std::vector<std::string>{"Pad Two", "p3"}));
  EXPECT_EQ(song.passes, PassChoice::Plays);
  std::string written;
  // The written text must parse back to an equal Song, which also covers the alternates and the
  // pass choice.
  song.serialize(written);
  EXPECT_EQ(song_of(written), song) << written;
}

TEST(SongBlock, ErrorsCarryTheBlockLineOnly) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each line fails by itself. Some cases sit right at an edge: 4294967296 is 2^32, one more than
  // an unsigned 32-bit integer can hold, and "8 beats" is quoted whole because "@length" reads the
  // rest of its line as one number.
  const Case cases[] = {
      {"tempo 120", "expected an '@' directive, got 'tempo'"},
      {"@tempo", "@tempo needs a value or 'param <name>'"},
      {"@tempo param", "@tempo param needs a parameter name"},
      {"@tempo 120 fast", "invalid number for end tempo: 'fast'"},
      {"@tempo param x big", "invalid number for tempo scale: 'big'"},
      {"@length 8 beats", "invalid number for length: '8 beats'"},
      {"@signature", "@signature needs <beats_per_bar> [beat_unit]"},
      {"@signature 0", "invalid positive integer for beats_per_bar: '0'"},
      {"@signature 4 -4", "invalid positive integer for beat_unit: '-4'"},
      {"@signature 4 4 4", "@signature takes only <beats_per_bar> [beat_unit]"},
      {"@seed -1", "invalid seed '-1'"},
      {"@seed 4294967296", "invalid seed '4294967296'"},
      {"@param", "@param needs a name"},
      {"@param a 1 2", "@param takes only <name> [default]"},
      {"@param a b", "invalid number for param default: 'b'"},
      {"@marker", "@marker needs a beat"},
      {"@marker 4", "@marker needs a name"},
      {"@marker x y", "invalid number for marker beat: 'x'"},
      {"@marker 4 8", "marker name '8' is a number, which a jump target could not tell apart from a beat"},
      {"@jump", "@jump needs a target"},
      {"@jump x soon", "invalid number for jump skip: 'soon'"},
      {"@jump-at", "@jump-at needs a beat or marker name"},
      {"@jump-at 4", "@jump-at needs a target"},
      {"@jump-at 4 x soon", "invalid number for jump-at skip: 'soon'"},
      {"@jump x tempo", "jump 'tempo' needs a value"},
      {"@jump x tempo *fast", "invalid number for jump tempo carry factor: 'fast'"},
      {"@jump x tempo fast", "invalid number for jump tempo: 'fast'"},
      {"@jump x via", "jump 'via' needs a motif name"},
      {"@jump x via m", "jump 'via' needs 'sound <name>'"},
      {"@jump x via m with s", "expected 'sound', got 'with'"},
      {"@jump x via m sound", "jump 'via sound' needs a sound name"},
      {"@jump-at 2 x via m sound", "jump-at 'via sound' needs a sound name"},
      {"@jump x if", "condition needs a source"},
      {"@jump x at", "jump 'at' needs 'bar' or 'beat'"},
      {"@layer a |  | b", "@layer alternates need a name on each side of '|'"},
      {"@jump-at 4 x at once", "jump-at 'at' takes 'bar' or 'beat', got 'once'"},
      {"@jump x if a > 1 at bar now", "extra tokens after condition"},
      {"@jump x if boss", "condition needs a comparison"},
      {"@jump boss if boss = 1", "unknown comparison '='"},
      {"@jump x if boss >", "condition needs a value"},
      {"@jump verse if plays >= 2.5", "plays condition needs a whole number, got '2.5'"},
      {"@jump x if boss > high", "invalid number for condition value: 'high'"},
      {"@jump x if boss > 1 and", "extra tokens after condition"},
      {"@jump x if boss > 1 2", "extra tokens after condition"},
      {"@jump x 2 when", "expected 'if', got 'when'"},
      {"@jump x via m sound s tempo 3", "expected 'if', got 'tempo'"},
      {"@import a.track", "'@import' belongs in the document header, not inside a song"},
      {"@volume 1", "unknown global directive 'volume'"},
  };
  for (const Case& c : cases) {
    // Two lines before the failing one: the block line is 3 while the document line is 5.
    EXPECT_EQ(parse_error("# Songs\n## s\n@tempo 90\n\n" + std::string(c.line) + "\n"),
              "line 3: " + std::string(c.message))
        << c.line;
  }
  // The names clash even though the beats differ, and the error points at the second definition.
  EXPECT_EQ(parse_error("# Songs\n## s\n@marker 1 a\n@marker 2 a\n"),
            "line 2: marker 'a' is defined twice in this song");
}

TEST(Tempo, RampRoundTripsBeatsAndSeconds) {
  Song song = song_of("@tempo 100 132\n@length 8\n");
  // The ramp is spread over the song's length, so the curve needs it: 100 to 132 bpm across 8
  // beats.
  const Tempo tempo = song.tempo_curve(*song.length);
  EXPECT_NEAR(tempo.beat_at(tempo.seconds_at(8.0)), 8.0, 1e-9);
  // The tempo at the end is the derivative of the beat position: 132 bpm.
  const double h = 1e-4, s = tempo.seconds_at(8.0);
  // A central difference over 0.1 ms on each side of the end gives beats per second, and times 60
  // gives bpm. It also reads the curve slightly past beat 8.
  EXPECT_NEAR((tempo.beat_at(s + h) - tempo.beat_at(s - h)) / (2 * h) * 60.0, 132.0, 1e-3);
  // At a flat 100 bpm, 8 beats take 4.8 s; a rising tempo must take less.
  EXPECT_LT(tempo.seconds_at(8.0), 8.0 * 60.0 / 100.0);  // faster than a flat 100 bpm
  // With ratio 1 there is no ramp, and the results must still be exact: a beat at 120 bpm lasts
  // 0.5 s, so 4 beats take 2 s.
  const Tempo flat{120.0f, 1.0f, 0.0f};
  EXPECT_DOUBLE_EQ(flat.seconds_at(4.0), 2.0);
  EXPECT_DOUBLE_EQ(flat.beat_at(2.0), 4.0);
  // The second argument is a number of beats, not an end beat: 4 beats from beat 2 last 2 s,
  // whereas beats 2 to 4 would last only 1 s.
  EXPECT_DOUBLE_EQ(flat.span_seconds(2.0, 4.0), 2.0);
}

TEST(SongPosition, ReadsNumbersAsBeatsAndLooksUpMarkers) {
  // The parser rejects a repeated marker name, so this list is built by hand to show that the
  // first match wins.
  const std::vector<Marker> markers{{"drop", 4.0f}, {"drop", 8.0f}};
  EXPECT_EQ(SongPosition::from_text("2.5").beat_in(markers), 2.5f);
  EXPECT_EQ(SongPosition::from_text("drop").beat_in(markers), 4.0f);
  // An unknown name gives an empty result, not beat 0, which would be a valid position.
  EXPECT_FALSE(SongPosition::from_text("none").beat_in(markers));
  EXPECT_EQ(SongPosition::from_text("drop").to_text(), "drop");
  EXPECT_EQ(SongPosition::from_text("8").to_text(), "8");
}

}  // namespace
}  // namespace music::track
