// Chord tracks: names read into roots and thirds, the chord sounding at a beat, the writer and the errors.
#include <gtest/gtest.h>

#include "support.h"

namespace music::track {
namespace {

using testing::parse_error;
using testing::parse_ok;

// Roots count semitones upwards from A and stay within 0 to 11: C is 3, G is 10, and G# and Ab are
// both 11. The suffix decides the third: m gives minor, sus4 and 5 give none, and a bare name or
// maj7 gives major.
TEST(Chords, NamesGiveTheirRootAboveAAndTheirThird) {
  struct Case {
    const char* name;
    int root;
    ChordThird third;
  };
  for (const Case& c :
       {Case{"Am", 0, ChordThird::Minor}, Case{"F", 8, ChordThird::Major}, Case{"C", 3, ChordThird::Major},
        Case{"G", 10, ChordThird::Major}, Case{"Fm", 8, ChordThird::Minor},
        Case{"Gsus4", 10, ChordThird::None}, Case{"Cmaj7", 3, ChordThird::Major},
        Case{"Am(add9)", 0, ChordThird::Minor}, Case{"Ab", 11, ChordThird::Major},
        Case{"G#m7", 11, ChordThird::Minor}, Case{"Bb5", 1, ChordThird::None}}) {
    auto chord = Chord::from_name(c.name);
    ASSERT_TRUE(chord) << c.name;
    EXPECT_EQ(chord->root, c.root) << c.name;
    EXPECT_EQ(chord->third, c.third) << c.name;
  }
  // The whole name has to match: case counts, a second accidental or a space is refused, and so is
  // a suffix outside the known list.
  for (const char* bad : {"", "H", "am", "A##", "Amin", "Cmaj9", "A m"})
    EXPECT_FALSE(Chord::from_name(bad)) << bad;
}

TEST(Chords, TheChordAtABeatHoldsUntilTheNextAndTheWriterKeepsTheTrack) {
  // The beats are out of order on purpose: lookups and the written text both depend on the changes
  // being sorted by beat.
  const char* text = "# Chords\n\n## verse\n\n8 C\n0 Am\n4 F\n";
  TrackDocument doc = parse_ok(text);
  const ChordTrack* track = doc.sections.chords.get("verse");
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->changes.size(), 3u);
  EXPECT_EQ(track->at(0)->name, "Am");
  EXPECT_EQ(track->at(3.99)->name, "Am");
  EXPECT_EQ(track->at(4)->name, "F");
  EXPECT_EQ(track->at(100)->name, "C");
  EXPECT_EQ(track->at(-1)->name, "Am");  // before the first change: the song's first chord
  // A track without changes has no first chord to fall back on, so callers must expect null.
  EXPECT_EQ(ChordTrack{}.at(0), nullptr);

  std::string written;
  doc.serialize(written);
  // The writer drops the blank line below the heading and puts beat 0 first.
  EXPECT_NE(written.find("# Chords\n\n## verse\n0 Am\n4 F\n8 C\n"), std::string::npos) << written;
  EXPECT_EQ(parse_ok(written).sections.chords.get("verse")->changes, track->changes);
}

TEST(Chords, ErrorsNameTheLineAndTheWord) {
  // The number counts lines inside the block: '4 H' is the document's fourth line but the second
  // below '## s'.
  EXPECT_EQ(parse_error("# Chords\n## s\n0 Am\n4 H\n"),
            "line 2: unknown chord 'H' (a root A to G, with # or b, then nothing or m, 7, maj7, m7, 6, m6, "
            "add9, m(add9), sus2, sus4 or 5)");
  EXPECT_EQ(parse_error("# Chords\n## s\n0\n"), "line 1: chord line needs '<beat> <chord>'");
  EXPECT_EQ(parse_error("# Chords\n## s\n0 Am F\n"), "line 1: chord line needs '<beat> <chord>'");
  EXPECT_EQ(parse_error("# Chords\n## s\nsoon Am\n"), "line 1: invalid number for chord beat: 'soon'");
}

}  // namespace
}  // namespace music::track
