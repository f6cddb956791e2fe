// Load errors located in the document and on the line they are about, as the tools print them.
#include "music/track/error_location.h"

#include <gtest/gtest.h>

namespace {

using music::track::locate_error;
using music::track::SongProgram;
using music::track::Source;

TEST(ErrorLocation, NamesTheDocumentAndLineOfEveryKindOfError) {
  struct Case {
    const char* what;
    // Pairs of document name and text. In the import case the entry reaches b.track only through
    // a.track, and the error must still name b.track.
    std::vector<Source> sources;  // the first is the entry
    const char* text;
  };
  const Case cases[] = {
      {"layer",
       {{"e.track", "# Songs\n## s\n# Layers\n## l\n\nsaw 0 0 1 loud\n"}},
       "e.track:6: unexpected note token 'loud'"},
      {"song, counted in its block",
       {{"e.track", "# Songs\n## a\n@tempo 1\n## b\n\n@length 4\n@tempo fast\n"}},
       "e.track:7: invalid number for tempo: 'fast'"},
      {"preamble",
       {{"e.track", "\n@tempo 1\n# Songs\n## s\n"}},
       "e.track:2: '@tempo' outside a song block does nothing: only '@import' is a document-level directive, "
       "a "
       "song header belongs in a '## <name>' block under '# Songs'"},
      {"stray section line",
       {{"e.track", "# Songs\n\n@tempo 1\n## s\n"}},
       "e.track:3: '@tempo 1' sits before the first block of '# Songs', where nothing reads it: move it into "
       "a "
       "'## <name>' block under '# Songs'"},
      {"skipped heading",
       {{"e.track", "# Songs\n## s\n#### deep\n"}},
       "e.track:3: subheader without an enclosing header"},
      {"an import of an import",
       {{"e.track", "@import a.track\n# Songs\n## s\n"},
        {"a.track", "@import b.track\n# Songs\n## a\n"},
        {"b.track", "# Songs\n## b\n\n@jump x if y = 1\n"}},
       "b.track:4: unknown comparison '='"},
      {"no song", {{"e.track", "# Sounds\n## k\nsine 1\n"}}, "e.track: the entry document defines no song"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry is passed by name, and its text is looked up among the same sources.
    auto program = SongProgram::from_sources(c.sources.front().first, c.sources);
    ASSERT_FALSE(program.ok());
    // An error about the document as a whole, such as a missing song, has no line, so only the
    // name stands before the message.
    EXPECT_EQ(locate_error(program.error(), c.sources.front().first, c.sources).text(), c.text);
  }
}

}  // namespace
