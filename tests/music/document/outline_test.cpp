// Splitting texts into preamble, sections and blocks; line numbers; strict preambles; the writer
// primitives.
#include <gtest/gtest.h>

#include "music/document/outline.h"
#include "music/document/text.h"
#include "music/document/writer.h"
#include "music/track/sections.h"

namespace music::document {
namespace {

// A failed split is recorded against the test with its text, and the caller goes on with an empty
// document instead of reading a missing value.
SplitDocument split_ok(std::string_view text) {
  auto split = split_document(text);
  EXPECT_TRUE(split.ok()) << text;
  return split.ok() ? *split : SplitDocument{};
}

TEST(SplitDocument, EmptyTextHasNothing) {
  SplitDocument doc = split_ok("");
  EXPECT_TRUE(doc.preamble.empty());
  EXPECT_TRUE(doc.sections.empty());
  auto parsed = track::TrackDocument::parse_with("", true);
  ASSERT_TRUE(parsed.ok());
  EXPECT_TRUE(parsed->meta.empty());
  EXPECT_TRUE(parsed->unknown.empty());
}

TEST(SplitDocument, HeadingsThatSkipALevelFail) {
  // The three ways to skip a level: a subheader with nothing above it, a third level straight
  // under a header, and a subheader after only a preamble line, which opens no section.
  for (const char* text : {"## a\n", "# Songs\n### y\n", "@import x\n## a\n"}) {
    auto split = split_document(text);
    ASSERT_FALSE(split.ok()) << text;
    EXPECT_EQ(split.error().message(), "subheader without an enclosing header");
  }
}

TEST(SplitDocument, DeeperBlocksBecomeChildrenWithTheirOwnLines) {
  // "## z" closes both y and x and becomes the second block of the section. "under y" belongs to y
  // alone and does not show up in the lines of x.
  SplitDocument doc = split_ok("# Songs\n## x\n@tempo 90\n### y\nunder y\n## z\n@length 4\n");
  ASSERT_EQ(doc.sections.size(), 1u);
  const auto& blocks = doc.sections[0].blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].name, "x");
  EXPECT_EQ(blocks[0].lines, std::vector<std::string>{"@tempo 90"});
  ASSERT_EQ(blocks[0].children.size(), 1u);
  EXPECT_EQ(blocks[0].children[0].name, "y");
  EXPECT_EQ(blocks[0].children[0].lines, std::vector<std::string>{"under y"});
  EXPECT_EQ(blocks[1].lines, std::vector<std::string>{"@length 4"});
}

TEST(SplitDocument, BlockLineCountsRemovedLeadingBlanks) {
  // Heading on line 2; the body starts after two blank lines, on line 5 = 2 + 3.
  SplitDocument doc = split_ok("# Layers\n## a\n\n   \npad 0 0 1\n\n");
  const Instance& block = doc.sections[0].blocks[0];
  EXPECT_EQ(block.line, 5u);
  // The line of three spaces counts as blank like the empty one, and the blank line after the body
  // is dropped too.
  EXPECT_EQ(block.lines, std::vector<std::string>{"pad 0 0 1"});
}

TEST(SplitDocument, TitlesAreTrimmedAndIndentedHashesAreText) {
  // The "\r" goes with the line end. The space before "#not" makes that line text, and it is kept
  // because body lines are not trimmed. A lone "#" still opens a section, with an empty title.
  SplitDocument doc = split_ok("#  Songs \r\n #not a heading\r\n#\n");
  ASSERT_EQ(doc.sections.size(), 2u);
  EXPECT_EQ(doc.sections[0].title, "Songs");
  EXPECT_EQ(doc.sections[0].lines, std::vector<std::string>{" #not a heading"});
  EXPECT_EQ(doc.sections[1].title, "");
}

TEST(SplitDocument, UnicodeWhitespaceCountsAsBlank) {
  // U+3000 ideographic space and U+00A0 no-break space.
  SplitDocument doc = split_ok("# Notes\n\u3000\n\u00A0x\u00A0\n");
  // The line holding only U+3000 is dropped as blank, but the no-break spaces around x stay:
  // blankness decides whether a line goes, not what remains of it.
  EXPECT_EQ(doc.sections[0].lines, std::vector<std::string>{"\u00A0x\u00A0"});
  EXPECT_EQ(trim("\u00A0x\u2003"), "x");
  // Gives a, b and c: the thin space U+2009 separates, and the two spaces in a row make no empty
  // piece between them.
  EXPECT_EQ(split_whitespace("a\u2009b  c").size(), 3u);
}

TEST(SplitDocument, ByteOrderMarksBeforeTheFirstLineAreSkipped) {
  // One mark once made "# Songs" a preamble line and "## s" a subheader without a header; two marks left one
  // in the preamble, which the writer put at the start of its text, where the next read skipped it.
  for (const char* marks : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
    const std::string text = std::string(marks) + "x\n# Songs\n## s\n";
    SplitDocument doc = split_ok(text);
    EXPECT_EQ(doc.preamble, (std::vector<std::string>{"x"}));
    ASSERT_EQ(doc.sections.size(), 1u);
    auto parsed = track::TrackDocument::parse_with(text, false);
    ASSERT_TRUE(parsed.ok());
    // Compares the written text with the result of reading and writing it once more, so it checks
    // that writing is stable, not that it equals the input.
    EXPECT_EQ(parsed->to_text(), track::TrackDocument::parse_with(parsed->to_text(), false)->to_text());
  }
  // A mark anywhere else is text like any other.
  EXPECT_EQ(split_ok("x\n\xEF\xBB\xBF# y\n").preamble, (std::vector<std::string>{"x", "\xEF\xBB\xBF# y"}));
}

TEST(StrictPreamble, StrayLinesFailOnlyInStrictMode) {
  const char* text = "@import a.track\n\nhello\n# Songs\n## s\n";
  auto strict = track::TrackDocument::parse_with(text, true);
  ASSERT_FALSE(strict.ok());
  EXPECT_EQ(strict.error().message(), "line outside any section: hello");
  EXPECT_TRUE(track::TrackDocument::parse_with(text, false).ok());
  // The import and the blank line pass in strict mode on their own, so "hello" alone made the text
  // above fail.
  EXPECT_TRUE(track::TrackDocument::parse_with("@import a.track\n\n# Songs\n", true).ok());
}

TEST(UnknownSections, AreKeptWholeAndWrittenBack) {
  auto doc = track::TrackDocument::parse_with("# Notes\nfree text\n## idea\nmore\n", false);
  ASSERT_TRUE(doc.ok());
  ASSERT_EQ(doc->unknown.size(), 1u);
  EXPECT_EQ(doc->unknown[0].title, "Notes");
  EXPECT_EQ(doc->unknown[0].blocks[0].lines, std::vector<std::string>{"more"});
  // Blank lines are normalized on writing: one after the section title and one before the block
  // heading, none between that heading and its first line. The content is kept, not the exact
  // bytes.
  EXPECT_EQ(doc->to_text(), "# Notes\n\nfree text\n\n## idea\nmore\n");
}

TEST(Writer, SeparateAddsOneBlankLineBeforeHeadings) {
  std::string out;
  // Empty text stays empty, so a document never starts with a blank line. The second call on
  // "a\n\n" below adds nothing, so callers need not check whether a blank line is there already.
  separate(out);
  EXPECT_EQ(out, "");
  out = "a\n";
  separate(out);
  EXPECT_EQ(out, "a\n\n");
  separate(out);
  EXPECT_EQ(out, "a\n\n");
}

TEST(Writer, SerializeInstanceWritesChildrenOneLevelDeeper) {
  Instance child{"y", {"b"}, {}, 0};
  Instance block{"x", {"a"}, {child}, 0};
  std::string out = "# S\n";
  // Level 0 is written with two hashes, since the single one belongs to the section title; each
  // level of children adds one more.
  serialize_instance(out, block, 0);
  EXPECT_EQ(out, "# S\n\n## x\na\n\n### y\nb\n");
}

}  // namespace
}  // namespace music::document
