// The "# Meta" section: directives, blocks, errors and the writer.
#include <gtest/gtest.h>

#include "music/document/meta.h"
#include "music/track/sections.h"

namespace music::document {
namespace {

// The description loses its outer blank lines but keeps inner ones and indentation. Tags are read
// one per line, trimmed, with blank lines skipped.
TEST(Meta, ReadsDirectivesAndBlocks) {
  auto doc = track::TrackDocument::parse_with(
      "# Meta\n@title Lumarel \u2014 Verse\n@author someone\n## Description\n\nFirst line.\n\n  Indented.\n\n"
      "## Tags\n adaptive \n\narcade\n",
      false);
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  EXPECT_EQ(doc->meta.title, "Lumarel \u2014 Verse");
  EXPECT_EQ(doc->meta.author, "someone");
  EXPECT_EQ(doc->meta.description, "First line.\n\n  Indented.");
  EXPECT_EQ(doc->meta.tags, (std::vector<std::string>{"adaptive", "arcade"}));
}

// The second section replaces the whole value instead of merging field by field, which is why the
// title is gone.
TEST(Meta, LaterSectionReplacesEarlierOne) {
  auto doc = track::TrackDocument::parse_with("# Meta\n@title a\n# Meta\n@author b\n", false);
  ASSERT_TRUE(doc.ok());
  EXPECT_FALSE(doc->meta.title);
  EXPECT_EQ(doc->meta.author, "b");
}

TEST(Meta, ErrorsNameTheOffendingWord) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"# Meta\n@title\n", "meta '@title' needs a value"},
      {"# Meta\n@\n", "meta '@' needs a value"},
      {"# Meta\n@year 2024\n", "unknown meta directive '@year'"},
      {"# Meta\ntitle x\n", "expected a '@directive value' line, got 'title x'"},
      {"# Meta\n## Credits\nme\n", "unknown meta subsection '## Credits'"},
  };
  for (const Case& c : cases) {
    auto doc = track::TrackDocument::parse_with(c.text, false);
    ASSERT_FALSE(doc.ok()) << c.text;
    EXPECT_EQ(doc.error().message(), c.message);
    // The specific error type stays reachable inside the parse error, so callers can tell a meta
    // failure apart without comparing messages.
    EXPECT_NE(doc.error().inner.get<MetaError>(), nullptr);
  }
}

TEST(Meta, WriterRoundTrips) {
  Meta meta;
  meta.title = "T";
  meta.description = "one\n\ntwo";
  meta.tags = {"a", "#b"};
  std::string out;
  meta.serialize(out);
  // The tag "#b" is written with a leading space, because a hash in the first column would be read
  // back as a heading. Reading trims the space, so the round trip is exact.
  EXPECT_EQ(out, "# Meta\n\n@title T\n\n## Description\n\none\n\ntwo\n\n## Tags\n\na\n #b\n");
  auto doc = track::TrackDocument::parse_with(out, false);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->meta, meta);
  std::string empty;
  // An empty Meta writes nothing, not even its heading.
  Meta{}.serialize(empty);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace music::document
