// The song graph: loading from sources, the document checks, lookups, lengths and validation.
#include <gtest/gtest.h>

#include "support.h"

namespace music::track {
namespace {

using testing::read_fixture;

// Builds song graphs from in-memory sources and checks what SongProgram makes of them: the merged
// document, its entry song, name lookups, subtrack cycles and song lengths. The SongProgram tests
// hand from_sources an entry file name and a list of name and text pairs, then query the result
// once ok() has been asserted, because a failed load has no program to dereference. Larger graphs
// come from the fixture files loaded here, small ones are written inline so the expected values
// can be worked out by hand. The closing test covers read_source, which turns a path into text
// before any graph exists.
std::vector<Source> fixture_sources() {
  std::vector<Source> sources;
  for (const char* name : {"intro.track", "verse.track", "verse2.track", "sounds.track", "sounds2.track",
                           "kitchen_sink.track", "stingers.track"})
    sources.emplace_back(name, read_fixture(name));
  return sources;
}

// Gives an empty string when the load succeeds, so a case that wrongly loads shows up as a
// mismatch with its expected message instead of reading an error that is not there.
std::string load_error(std::string_view entry, const std::vector<Source>& sources) {
  auto program = SongProgram::from_sources(entry, sources);
  return program.ok() ? std::string() : program.error().message();
}

TEST(SongProgram, LoadsAGraphWithQualifiedPalettes) {
  auto program = SongProgram::from_sources("intro.track", fixture_sources());
  ASSERT_TRUE(program.ok()) << program.error().message();
  EXPECT_EQ(program->entry, "intro");
  EXPECT_EQ(program->entry_song()->tempo.bpm, 100.0f);
  for (const char* song : {"intro", "sounds", "verse", "verse2", "sounds2"})
    EXPECT_NE(program->resolve_song(song), nullptr) << song;
  // sounds2.track collides on kick and pluck with sounds.track, merged first: qualified by alias.
  ASSERT_NE(program->resolve_sound("a2::kick"), nullptr);
  // The two kicks differ in slide amount, -22 against -30, so these lines prove that both
  // definitions survive the merge and that the alias leads to the right one.
  EXPECT_EQ(program->resolve_sound("a2::kick")->slide.amount, -22.0f);
  EXPECT_EQ(program->resolve_sound("kick")->slide.amount, -30.0f);
  EXPECT_EQ(program->find_sound("a2::kick")->origin->string(), "sounds2.track");
  // A qualified name is of use only if references follow it: the note in this layer has to name
  // a2::kick, or it would play the kick that was merged first.
  EXPECT_EQ(program->resolve_layer("verse2_Drums")->notes[0].sound, "a2::kick");
  EXPECT_EQ(program->resolve_subtitles("verse2")->subtitles[0].text, "VERSE II");
  EXPECT_NE(program->resolve_motif("verse_wave_a"), nullptr);
  EXPECT_EQ(program->resolve_motif("nope"), nullptr);
  // A jump inside the graph resolves, while targets outside it are reported by
  // unresolved_jump_targets and do not make the load fail.
  ASSERT_NE(program->resolve_jump(program->entry_song()->jumps[0]), nullptr);
  EXPECT_TRUE(program->cyclic_subtracks().empty());
  // boss, rush and wire are not part of this small graph.
  EXPECT_EQ(program->unresolved_jump_targets(), (std::vector<std::string>{"boss", "rush", "wire"}));
  EXPECT_TRUE(program->unresolved_jump_markers().empty());
}

TEST(SongProgram, AnotherEntryLeavesTheAliasedNamesUndefined) {
  // Same sources, other entry: qualified names depend on what is merged from the entry, not on
  // what is in the list. Here the plain kick exists and the aliased one does not.
  auto program = SongProgram::from_sources("verse2.track", fixture_sources());
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->entry, "verse2");
  EXPECT_EQ(program->resolve_sound("a2::kick"), nullptr);
  EXPECT_NE(program->resolve_sound("kick"), nullptr);
}

TEST(SongProgram, LaterSourceOfTheSameNameWins) {
  // The second text replaces the first and is not merged with it. Had both been kept, the entry
  // would be "first", the earlier song.
  auto program = SongProgram::from_sources(
      "a.track", {{"a.track", "# Songs\n## first\n"}, {"a.track", "# Songs\n## second\n"}});
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->entry, "second");
}

TEST(SongProgram, ImportPathsAreMatchedByFileName) {
  // The directory part is dropped, so ../lib/b.track finds the source called b.track. The second
  // import ends in a slash and has no file name, and the load still succeeds.
  auto program = SongProgram::from_sources(
      "a.track", {{"a.track", "@import ../lib/b.track\n@import lib/\n# Songs\n## a\n"},
                  {"b.track", "# Sounds\n## kick\nsine 1\n"}});
  ASSERT_TRUE(program.ok()) << program.error().message();
  EXPECT_NE(program->resolve_sound("kick"), nullptr);
}

TEST(SongProgram, LoadErrors) {
  struct Case {
    std::vector<Source> sources;
    const char* message;
  };
  const Case cases[] = {
      {{}, "entry 'main.track' is not among the given sources"},
      {{{"main.track", "# Sounds\n## kick\nsine 1\n"}}, "line 0: the entry document defines no song"},
      {{{"main.track", "\n@tempo 120\n# Songs\n## s\n"}},
       "line 2: '@tempo' outside a song block does nothing: only '@import' is a document-level directive, a "
       "song header belongs in a '## <name>' block under '# Songs'"},
      {{{"main.track", "# Songs\n## s\n# Sounds\nkick: sine 1\n## kick\nsine 1\n"}},
       "'kick: sine 1' sits before the first block of '# Sounds', where nothing reads it: the pre-0.20 "
       "one-line "
       "sound syntax was replaced by a '## kick' block, one harmonic per line and every setting as its own "
       "'@' "
       "directive"},
      {{{"main.track", "# Songs\nstray words\n## s\n"}},
       "'stray words' sits before the first block of '# Songs', where nothing reads it: move it into a '## "
       "<name>' block under '# Songs'"},
      {{{"main.track", "# Songs\n## s\n# Sounds\nbig kick: x\n"}},
       "'big kick: x' sits before the first block of '# Sounds', where nothing reads it: move it into a '## "
       "<name>' block under '# Sounds'"},
      {{{"main.track", "@import b.track\n# Songs\n## s\n"}, {"b.track", "# Layers\nstray\n"}},
       "'stray' sits before the first block of '# Layers', where nothing reads it: move it into a '## "
       "<name>' "
       "block under '# Layers'"},
      {{{"main.track", "@import b.track\n# Songs\n## s\n"}, {"b.track", "# Layers\n## L\nx 0 0 q\n"}},
       "in import b.track: line 3: line 1: invalid number for duration: 'q'"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error("main.track", c.sources), c.message);
}

TEST(SongProgram, TheEntryIsTheFirstSongOfTheMergedDocument) {
  // The entry file holds only a sound, so the entry song has to come from the import. The "defines
  // no song" error is therefore decided after merging.
  auto program = SongProgram::from_sources(
      "main.track",
      {{"main.track", "@import s.track\n# Sounds\n## kick\nsine 1\n"}, {"s.track", "# Songs\n## other\n"}});
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->entry, "other");
}

TEST(SongProgram, SubtrackCyclesAreListedOnceAndSorted) {
  // A and B place each other and Self places itself twice, yet is listed once. Leaf leads into the
  // cycle without being on it, so it is left out, and the undefined Missing is ignored. B is
  // declared before A, which makes the sorted order visible.
  auto program = SongProgram::from_sources(
      "m.track",
      {{"m.track",
        "# Songs\n## s\n# Layers\n## B\nsubtrack A 0\n## A\nsubtrack B 0\n## Self\nsubtrack Self 0\n"
        "subtrack Self 4\n## Leaf\nsubtrack A 0\nsubtrack Missing 0\n"}});
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->cyclic_subtracks(), (std::vector<std::string>{"A", "B", "Self"}));
  // The path starts with the layer being walked. From A the walk goes to B and back to A, which
  // closes the cycle on A, so B is not reported from this start.
  std::vector<std::string> path{"A"}, out;
  collect_subtrack_cycles(program->document.sections, "A", path, out);
  EXPECT_EQ(out, std::vector<std::string>{"A"});
}

TEST(SongProgram, UnresolvedJumpMarkers) {
  // Of the three positions, drop is defined and 2 is a beat that needs no marker, which leaves
  // lift. The result is prefixed with the song name.
  auto program = SongProgram::from_sources(
      "m.track",
      {{"m.track", "# Songs\n## s\n@marker 4 drop\n@jump-at drop s\n@jump-at lift s\n@jump-at 2 s\n"}});
  ASSERT_TRUE(program.ok());
  EXPECT_EQ(program->unresolved_jump_markers(), std::vector<std::string>{"s::lift"});
}

TEST(SongProgram, SongLengthFollowsContentWhenNoLengthIsGiven) {
  auto program = SongProgram::from_sources(
      "m.track",
      {{"m.track",
        "# Songs\n## fixed\n@length 16\n@layer A\n## measured\n@layer A\n@layer Missing\n@layer B\n"
        "## empty\n# Layers\n## A\npad 1 0 2\nmotif m 4 pad\n## B\nsubtrack A 10\nsubtrack B 0\n"
        "# Motifs\n## m\n0 0 1\n2 0 1.5\n"}});
  ASSERT_TRUE(program.ok()) << program.error().message();
  // An explicit @length wins over content: layer A ends at 7.5, but the song stays 16 beats long.
  EXPECT_EQ(program->song_length("fixed"), 16.0f);
  // The plain note ends at 1 + 2 = 3. The motif starts at 4 and its last note ends at 2 + 1.5 =
  // 3.5 within it, so the layer ends at 7.5.
  EXPECT_EQ(program->layer_content_end(*program->resolve_layer("A")), 7.5f);
  // The sum is 10 + 7.5. The undefined layer adds nothing, nor does B placing itself.
  EXPECT_EQ(program->song_length("measured"), 17.5f);  // B places A at 10
  EXPECT_EQ(program->song_length("empty"), 0.0f);
  // An unknown song gives no value, which callers can tell from the 0 of a song without content.
  EXPECT_FALSE(program->song_length("nosuch"));
}

TEST(ReadSource, ReportsUnsupportedAndUnreadablePaths) {
  EXPECT_EQ(read_source("std:drums").error().message(),
            "import 'std:drums': read error: unknown std import (this program has no built-in instruments)");
  EXPECT_EQ(read_source("https://x.org/a.track").error().message(),
            "import download 'https://x.org/a.track': this program reads imports from files only");
  // The tail of this message is the system's own error text, so the path must not exist on the
  // machine running the test.
  EXPECT_EQ(read_source("/no/such/file.track").error().message(),
            "import '/no/such/file.track': read error: No such file or directory");
  auto text = read_source(testing::fixture_dir() / "intro.track");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, read_fixture("intro.track"));
}

}  // namespace
}  // namespace music::track
