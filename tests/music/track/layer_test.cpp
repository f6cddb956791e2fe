// Layer and motif blocks: directives, clip lines, note options and curves, overrides, contours,
// and their errors with document and block line numbers.
#include <gtest/gtest.h>

#include "support.h"

namespace music::track {
namespace {

using testing::parse_error;
using testing::parse_ok;

Layer layer_of(std::string_view body) {
  TrackDocument doc = parse_ok("# Layers\n## L\n" + std::string(body));
  return doc.sections.layers.items.empty() ? Layer{} : doc.sections.layers.items[0].value;
}

TEST(LayerBlock, SeveralDirectivesShareALine) {
  // The '@' of '@mute' directly follows '-1': a directive ends where the next one begins, even
  // without a space between them.
  Layer layer =
      layer_of("@loop 16 @volume 0.8\n@volume param combat 0.7 @pan -1@mute yes\n@tuning just intonation\n");
  EXPECT_EQ(layer.name, "L");
  EXPECT_EQ(layer.loop, 16.0f);
  EXPECT_EQ(layer.loop_skip, 0.0f);
  EXPECT_EQ(layer.volume, 0.8f);  // a binding keeps the static volume
  EXPECT_EQ(layer.volume_binding, (VolumeBinding{"combat", 0.7f}));
  EXPECT_EQ(layer.pan, -1.0f);
  EXPECT_TRUE(layer.mute);
  EXPECT_EQ(layer.tuning, "just intonation");
  // The last volume wins: a plain number after a binding removes the binding, while a binding
  // after a number keeps both.
  EXPECT_EQ(layer_of("@volume param x\n@volume 0.5\n").volume_binding, std::nullopt);
  // An '@' starts a directive only with a word right behind it, so the lone one before 'd' stays
  // part of '@c'.
  EXPECT_EQ(split_directives("@a 1 @b x@c @ d"), (std::vector<std::string_view>{"@a 1", "@b x", "@c @ d"}));
}

TEST(LayerBlock, ClipLines) {
  // A note line runs sound, start, pitch, duration. A motif line runs name, start, sound and then
  // its options, and a subtrack line is the same except that the sound may be left out.
  Layer layer = layer_of(
      "pad 0 -12 8\nmotif wave 4 pluck tuning just transpose 5\nsubtrack Other 8\n"
      "subtrack Other 16 lead transpose -12\n");
  ASSERT_EQ(layer.notes.size(), 1u);
  EXPECT_EQ(layer.notes[0].sound, "pad");
  EXPECT_EQ(layer.notes[0].pitch, -12.0f);
  EXPECT_EQ(layer.notes[0].duration(), 8.0f);
  EXPECT_TRUE(layer.notes[0].pitch_curve().empty());
  ASSERT_EQ(layer.motif_instances.size(), 1u);
  EXPECT_EQ(layer.motif_instances[0].motif, "wave");
  EXPECT_EQ(layer.motif_instances[0].sound, "pluck");
  EXPECT_EQ(layer.motif_instances[0].transpose, 5.0f);
  EXPECT_EQ(layer.motif_instances[0].tuning, "just");
  ASSERT_EQ(layer.subtrack_instances.size(), 2u);
  // No sound on the line leaves the field unset, which is different from naming one.
  EXPECT_FALSE(layer.subtrack_instances[0].sound);
  EXPECT_EQ(layer.subtrack_instances[1].sound, "lead");
  EXPECT_EQ(layer.subtrack_instances[1].transpose, -12.0f);
}

// A clip line and the "|" lines after it are one group of alternates; indented lines shape the option
// above them; a directive ends the group. The writer gives the same layer back.
TEST(LayerBlock, AlternatesGroupTheirClipsAndComeBackFromTheWriter) {
  // Only the clip line directly above the first '|' becomes option 0, so kick, one line further
  // up, stays plain. A '|' with nothing behind it is an option of its own and takes index 2, which
  // puts pad at index 3.
  Layer layer = layer_of(
      "@passes random\nkick 0 0 1\nmotif a 4 lead\n| motif b 4 lead\n  note 1 pitch 2\n|\n| pad 4 0 2\n"
      "  volume 0 1, 1 0\n@pan 0.5\nhat 8 0 1\n");
  EXPECT_EQ(layer.passes, PassChoice::Random);
  ASSERT_EQ(layer.notes.size(), 2u);  // kick and hat stay plain
  EXPECT_TRUE(layer.motif_instances.empty());
  ASSERT_EQ(layer.alternates.size(), 1u);
  const std::vector<Layer>& group = layer.alternates[0];
  ASSERT_EQ(group.size(), 4u);
  EXPECT_EQ(group[0].motif_instances[0].motif, "a");
  EXPECT_EQ(group[1].motif_instances[0].overrides.size(), 1u);
  EXPECT_TRUE(group[2].notes.empty() && group[2].motif_instances.empty());  // a rest
  EXPECT_EQ(group[3].notes[0].volume_curve.size(), 2u);
  // One pass's layer: the chosen option's clips join the plain ones.
  const Layer third = layer_for_pass(layer, std::vector<std::size_t>{3});
  EXPECT_TRUE(third.alternates.empty());
  EXPECT_EQ(third.notes.size(), 3u);

  std::string written;
  layer.serialize(written);
  // Compares the parsed layers and not the text, so the writer is free to lay out its lines
  // differently.
  EXPECT_EQ(layer_of(written), layer) << written;
  // '@pan 0' is a directive and not a clip, so the '|' has nothing to be an alternate of.
  EXPECT_EQ(parse_error("# Layers\n## L\n@pan 0\n| kick 0 0 1\n"),
            "line 4: line 2: '|' alternate needs a clip line before it");
  EXPECT_EQ(parse_error("# Layers\n## L\n@passes often\n"),
            "line 3: line 1: @passes takes 'sequence', 'random' or 'plays', got 'often'");
}

TEST(NoteOptions, EachOptionAndItsEffect) {
  Layer layer = layer_of(
      "a 0 0 2 \"'la  la\" volume 0.5 repeat +3 arpeggio 0 3 7 rate 14\n"
      "b 0 0 4 glide 12 linear vol-ramp 0.5 ease-in\n"
      "c 0 0 4 glide 5 glide 0 vol-ramp 1\n");
  const Note& a = layer.notes[0];
  // The leading apostrophe is not part of the text: it sets text_bound. The two spaces between the
  // words become one.
  EXPECT_EQ(a.text, "la la");
  EXPECT_TRUE(a.text_bound);
  EXPECT_EQ(a.volume, 0.5f);
  EXPECT_EQ(a.repeat, 3u);
  EXPECT_EQ(a.arpeggio, (Arpeggio{{0.0f, 3.0f, 7.0f}, 14.0f}));
  const Note& b = layer.notes[1];
  // A point's curve shapes the way to the next point, so the option's curve sits on the first
  // point; the last point has nothing after it and reads linear. The glide runs from 0 to 12
  // across the whole note.
  EXPECT_EQ(b.pitch_curve(), (std::vector<WavePoint>{{0, 0, Curve::linear()}, {1, 12, Curve::linear()}}));
  EXPECT_EQ(b.duration(), 4.0f);
  EXPECT_EQ(b.volume_curve, (std::vector<WavePoint>{{0, 1, Curve::in()}, {1, 0.5f, Curve::linear()}}));
  // The later glide replaces the earlier one, and an offset of 0 leaves no curve at all. In the
  // same way a volume ramp to factor 1 changes nothing and is not stored.
  const Note& c = layer.notes[2];
  EXPECT_TRUE(c.pitch_curve().empty());
  EXPECT_TRUE(c.volume_curve.empty());
}

TEST(NoteCurves, IndentedLinesShapeTheNoteAbove) {
  Layer layer = layer_of("pad 0 0 8\n  volume 0 0, 0.2 1, 1 0.6\n  pitch 0 0, 0.3 3, 0.6 1, 1 5 linear\n");
  const Note& note = layer.notes[0];
  ASSERT_EQ(note.volume_curve.size(), 3u);
  // A point that names no curve gets ease.
  EXPECT_EQ(note.volume_curve[1], (WavePoint{0.2f, 1.0f, Curve::ease()}));
  EXPECT_FLOAT_EQ(note.duration(), 8.0f);
  // Points hold absolute values at fractions of the note, segments hold changes over lengths. Over
  // 8 beats the four points become +3 in 2.4, -2 in 2.4 and +4 in 3.2. The last stretch is kept
  // apart as final_segment, which is why only two are counted here.
  ASSERT_EQ(note.segments.size(), 2u);
  EXPECT_FLOAT_EQ(note.segments[0].change, 3.0f);
  EXPECT_FLOAT_EQ(note.segments[0].length, 0.3f * 8.0f);
  EXPECT_FLOAT_EQ(note.final_segment.change, 4.0f);
  const std::vector<WavePoint> curve = note.pitch_curve();
  // Reading the curve back adds the segments up again: (2.4 + 2.4) / 8 = 0.6 for the position and
  // 3 - 2 + 4 = 5 for the last value. Rounding on the way is why these are compared as approximate
  // floats.
  ASSERT_EQ(curve.size(), 4u);
  EXPECT_FLOAT_EQ(curve[2].position, 0.6f);
  EXPECT_FLOAT_EQ(curve[3].value, 5.0f);
}

TEST(Contour, TrajectoryFromCurveHoldsAndJumps) {
  // A first point away from the start: an instant change to its value, then a hold up to it.
  auto segments = trajectory_from_curve({{0.5f, 2.0f, Curve::linear()}, {0.75f, 4.0f, Curve::ease()}}, 4.0f);
  // Over 4 beats: a jump of 2 taking no time, a hold of 0.5 * 4 = 2 beats, a rise of 2 over 0.25 *
  // 4 = 1 beat, and a hold for the last beat. The lengths add up to the note's 4 beats, and the
  // holds get the ease curve.
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0], (NoteSegment{2.0f, 0.0f, Curve::linear()}));
  EXPECT_EQ(segments[1], (NoteSegment{0.0f, 2.0f, Curve::ease()}));
  EXPECT_EQ(segments[2], (NoteSegment{2.0f, 1.0f, Curve::linear()}));
  EXPECT_EQ(segments[3], (NoteSegment{0.0f, 1.0f, Curve::ease()}));
  // No points still give one flat segment of the full length, so the duration is not lost.
  EXPECT_EQ(trajectory_from_curve({}, 3.0f), (std::vector<NoteSegment>{{0.0f, 3.0f, Curve::ease()}}));
  Note note = Note::plain("x", 0, 0, 4);
  note.set_pitch_curve({{0.5f, 2.0f, Curve::linear()}, {0.75f, 4.0f, Curve::ease()}});
  // The instant change collapses into the first point; the points come back at their positions.
  const auto points = note.pitch_curve();
  // Two points went in and five come back, because four segments have five ends. The given points
  // are at indexes 2 and 3, and the last one carries the final pitch to the end of the note.
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[0], (WavePoint{0.0f, 2.0f, Curve::linear()}));
  EXPECT_EQ(points[4], (WavePoint{1.0f, 4.0f, Curve::linear()}));
  EXPECT_EQ(points[2], (WavePoint{0.5f, 2.0f, Curve::linear()}));
  EXPECT_EQ(points[3], (WavePoint{0.75f, 4.0f, Curve::ease()}));
}

TEST(Overrides, ApplyToACopyOfThePlacedNote) {
  Layer layer = layer_of(
      "motif m 0 lead\n  note 2 pitch 4 duration 2 volume 0.5 text \"'ju\" skip\n  trim 1 2\n"
      "  note 0 pitch-curve 0 0, 1 3 linear\n");
  const MotifInstance& instance = layer.motif_instances[0];
  // Only the two 'note' lines count here; 'trim' is kept in a field of its own, as first note and
  // count.
  ASSERT_EQ(instance.overrides.size(), 2u);
  const NoteOverride& o = instance.overrides[0];
  EXPECT_EQ(o.index, 2u);
  EXPECT_EQ(o.pitch, 4.0f);
  EXPECT_EQ(o.text, "ju");
  EXPECT_TRUE(o.text_bound);
  EXPECT_TRUE(o.skip);
  EXPECT_EQ(instance.trim, (Trim{1, 2}));
  Note note = Note::plain("", 1, 0, 4);
  // The curve's last point is at 0.5, so its one stored segment lasts 2 of the 4 beats and the
  // rest is a hold.
  note.set_pitch_curve({{0, 0, Curve::linear()}, {0.5f, 2, Curve::linear()}});
  // The result is a new note and the original stays as it was, which the two later calls on it
  // depend on. Fields the override leaves out, such as the start, carry over.
  Note changed = note.with_override(o);
  EXPECT_EQ(changed.pitch, 4.0f);
  EXPECT_EQ(changed.start, 1.0f);
  EXPECT_FLOAT_EQ(changed.duration(), 2.0f);
  // Halving the duration from 4 to 2 halves each segment too, so this one goes from 2 beats to 1.
  EXPECT_FLOAT_EQ(changed.segments[0].length, 1.0f);  // rescaled in proportion
  EXPECT_EQ(changed.volume, 0.5f);
  EXPECT_EQ(changed.text, "ju");
  Note curved = note.with_override(instance.overrides[1]);
  EXPECT_EQ(curved.pitch_curve().back().value, 3.0f);
  NoteOverride glide;
  glide.glide = 7.0f;
  // A glide takes the place of the old curve: its single segment spans all 4 beats, and without a
  // named curve it eases.
  EXPECT_EQ(note.with_override(glide).final_segment, (NoteSegment{7.0f, 4.0f, Curve::ease()}));
}

TEST(MotifBlock, NotesWithoutSound) {
  // Motif notes begin with the start, since the line that places the motif names the sound; the
  // field is therefore empty here.
  TrackDocument doc = parse_ok(
      "# Motifs\n## taunt\n0 -12 0.3 \"tern\"\n0 0 3.75 arpeggio 0 3 7 12 rate 14\n  volume 0 1, 1 0\n");
  const Motif& motif = doc.sections.motifs.items[0].value;
  ASSERT_EQ(motif.notes.size(), 2u);
  EXPECT_EQ(motif.notes[0].sound, "");
  EXPECT_EQ(motif.notes[0].text, "tern");
  EXPECT_EQ(motif.notes[1].volume_curve.size(), 2u);
  // The end of the note that finishes last: both start at 0, one lasting 0.3 and the other 3.75.
  EXPECT_FLOAT_EQ(motif.content_end(), 3.75f);
}

TEST(LayerBlock, ErrorsCarryDocumentAndBlockLines) {
  struct Case {
    const char* line;
    // Only the part after the two line numbers; the loop adds that prefix, which is the same for
    // all cases.
    const char* message;
  };
  // The failing line is block line 3 and document line 5.
  const Case cases[] = {
      {"@volume", "@volume needs a value or 'param <name>'"},
      {"@volume param", "@volume param needs a parameter name"},
      {"@volume loud", "invalid number for volume: 'loud'"},
      {"@mute maybe", "invalid bool for mute: 'maybe'"},
      {"@loop", "loop needs a length"},
      {"@loop 8 from 2", "unexpected loop token 'from'"},
      {"@loop 8 skip", "loop skip needs a value"},
      {"@loop 8 skip 2 3", "extra tokens after loop skip"},
      {"@root high", "invalid number for root: 'high'"},
      {"@speed 2", "unknown layer directive 'speed'"},
      {"@effect", "effect needs a type"},
      {"@effect flanger", "unknown effect 'flanger'"},
      {"@effect lowpass", "effect 'lowpass' missing cutoff"},
      {"@effect lowpass param", "effect 'lowpass param' needs a parameter name"},
      {"@effect highpass param x 1", "effect 'highpass param' missing max cutoff"},
      {"@effect echo 0.3 0.4", "effect 'echo' missing mix"},
      {"@effect compressor 1 2 3", "effect 'compressor' missing compressor release"},
      {"@effect reverb", "effect 'reverb' missing room_size"},
      {"@effect reverb 0.5 x", "invalid number for decay: 'x'"},
      {"hat 1 0 0.1 volume", "volume needs a value"},
      {"hat 1 0 0.1 loud", "unexpected note token 'loud'"},
      {"hat 1 0 0.1 \"open text", "unterminated note text (missing '\"')"},
      {"hat 1 0 0.1 glide", "glide needs an offset"},
      {"hat 1 0 0.1 vol-ramp", "vol-ramp needs a target factor"},
      {"hat 1 0 0.1 arpeggio rate 3", "arpeggio needs an offset"},
      {"hat 1 0 0.1 arpeggio 0 4", "arpeggio needs 'rate <steps per second>'"},
      {"hat 1 0 0.1 arpeggio 0 4 rate", "arpeggio rate needs a value"},
      {"hat 1 0 0.1 repeat", "repeat needs a count"},
      {"hat 1 0 0.1 repeat 1.5", "invalid repeat count '1.5'"},
      {"hat", "note needs start"},
      {"hat 1", "note needs pitch"},
      {"hat 1 0", "note needs duration"},
      {"hat x 0 1", "invalid number for start: 'x'"},
      {"kick.wav 0 0 1",
       "audio clips were replaced by sampler sounds: define '<name>: sample \"kick.wav\"' under '# Sounds' "
       "and "
       "place it as a note"},
      {"motif", "motif needs a name"},
      {"motif m", "motif needs start"},
      {"motif m 0", "motif needs a sound"},
      {"motif m 0 s transpose", "transpose needs a value"},
      {"motif m 0 s tuning", "tuning needs a name"},
      {"motif m 0 s louder", "unexpected motif token 'louder'"},
      {"subtrack", "subtrack needs a name"},
      {"subtrack L2", "subtrack needs start"},
      {"subtrack L2 0 s extra", "unexpected subtrack token 'extra'"},
  };
  // The first number counts from the top of the document and the second from the line below '##
  // L'. The blank line after '@pan 0' is there to show that empty lines count in both.
  for (const Case& c : cases)
    EXPECT_EQ(parse_error("# Layers\n## L\n@pan 0\n\n" + std::string(c.line) + "\n"),
              "line 5: line 3: " + std::string(c.message))
        << c.line;
}

TEST(LayerBlock, IndentedLineErrors) {
  struct Case {
    const char* lines;
    // The full text, because the prefix varies. An indented line with nothing suitable above it is
    // reported by document line only; a mistake inside the line adds its place in the block.
    const char* message;
  };
  // What the line above is decides what may follow: a note takes curves but no overrides, a motif
  // takes overrides but no curves. The wrong pairing gives the same message as having no line
  // above at all.
  const Case cases[] = {
      {"@loop 8\n  volume 0 0, 0.2 1, 1 0.6", "line 4: indented pitch/volume curve without a preceding note"},
      {"motif m 0 s\n  pitch 0 1", "line 4: indented pitch/volume curve without a preceding note"},
      {"pad 0 0 1\n  note 1 pitch 2",
       "line 4: indented override without a preceding motif or subtrack instance"},
      {"pad 0 0 1\n  pitch 1.5 3", "line 4: line 2: wave x must be within 0..=1"},
      {"pad 0 0 1\n  pitch 0.5 3, 0.2 1", "line 4: line 2: wave vertices must run in non-decreasing x"},
      {"pad 0 0 1\n  pitch 0.5", "line 4: line 2: wave vertex needs '<x> <y>' plus an optional curve"},
      {"pad 0 0 1\n  pitch 0.5 1 wobbly",
       "line 4: line 2: wave vertex needs '<x> <y>' plus an optional curve"},
      {"pad 0 0 1\n  pitch", "line 4: line 2: note curve needs points"},
      {"motif m 0 s\n  note", "line 4: line 2: note override needs an index"},
      {"motif m 0 s\n  note x", "line 4: line 2: invalid index for note index: 'x'"},
      {"motif m 0 s\n  note 1 pitch", "line 4: line 2: override 'pitch' needs a value"},
      {"motif m 0 s\n  note 1 text ju", "line 4: line 2: override text must be quoted"},
      {"motif m 0 s\n  note 1 color red", "line 4: line 2: unknown override field 'color'"},
      {"motif m 0 s\n  trim 1", "line 4: line 2: trim needs <from> <count>"},
      {"motif m 0 s\n  trim 1 2 3", "line 4: line 2: trim takes only <from> <count>"},
      {"motif m 0 s\n  trim a 2", "line 4: line 2: invalid number for trim from: 'a'"},
      {"subtrack L 0\n  shift 2", "line 4: line 2: placement override must be 'note' or 'trim', got 'shift'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_error("# Layers\n## L\n" + std::string(c.lines) + "\n"), c.message) << c.lines;
}

// Motif blocks accept fewer indented lines than layers do: only the two curves, so 'note' is
// refused even below a valid note. Missing fields are reported in the order they are read, pitch
// before duration.
TEST(MotifBlock, Errors) {
  struct Case {
    const char* lines;
    const char* message;
  };
  const Case cases[] = {
      {"  pitch 0 1", "line 3: indented curve without a preceding motif note"},
      {"0 0 1\n  note 1 pitch 2", "line 4: indented motif line must be a 'pitch'/'volume' curve"},
      {"0", "line 3: line 1: motif note needs pitch"},
      {"0 0", "line 3: line 1: motif note needs duration"},
      {"0 x 1", "line 3: line 1: invalid number for pitch: 'x'"},
      {"0 0 1 twice", "line 3: line 1: unexpected note token 'twice'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_error("# Motifs\n## m\n" + std::string(c.lines) + "\n"), c.message) << c.lines;
}

}  // namespace
}  // namespace music::track
