// The writer: parsing written text gives back the same values, for every fixture document and for
// the merged graph.
#include <gtest/gtest.h>

#include "support.h"

namespace music::track {
namespace {

using testing::fixture_dir;
using testing::parse_ok;
using testing::read_fixture;

// Directory iteration has no set order, so the names are sorted to give the merged-graph test the
// same source order on each machine. Only bare file names are returned, which is what read_fixture
// joins to the fixture directory.
std::vector<std::string> fixture_names() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_dir()))
    if (entry.path().extension() == ".track") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Walks the sections of `a` and looks up the section of `b` with the same title and list type. The
// ASSERT lines return from the lambda only, so one mismatched section does not stop the comparison
// of the others.
void expect_same_values(const TrackDocument& a, const TrackDocument& b) {
  EXPECT_EQ(a.preamble, b.preamble);
  EXPECT_EQ(a.meta, b.meta);
  a.sections.for_each([&](std::string_view title, const auto& list) {
    const auto* other = [&]() -> const std::remove_reference_t<decltype(list)>* {
      const std::remove_reference_t<decltype(list)>* found = nullptr;
      b.sections.for_each([&](std::string_view t, const auto& l) {
        // The sections hold lists of different types, and the pointer assignment compiles only for
        // the matching one, so the type test has to happen at compile time.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(l)>, std::remove_cvref_t<decltype(list)>>)
          if (t == title) found = &l;
      });
      return found;
    }();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(list.lines, other->lines) << title;
    ASSERT_EQ(list.items.size(), other->items.size()) << title;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      EXPECT_EQ(list.items[i].name, other->items[i].name) << title;
      EXPECT_TRUE(list.items[i].value == other->items[i].value) << title << " " << list.items[i].name;
    }
  });
}

TEST(Writer, RoundTripsEveryFixture) {
  const auto names = fixture_names();
  // Without this floor, an empty or misplaced fixture directory would let the loop below pass
  // without checking anything.
  ASSERT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TrackDocument original = parse_ok(read_fixture(name));
    const std::string written = original.to_text();
    TrackDocument again = parse_ok(written);
    expect_same_values(original, again);
    EXPECT_EQ(again.to_text(), written);  // the canonical text is a fixed point
  }
}

TEST(Writer, RoundTripsTheMergedGraph) {
  std::vector<Source> sources;
  for (const std::string& name : fixture_names()) sources.emplace_back(name, read_fixture(name));
  auto program = SongProgram::from_sources("intro.track", sources);
  ASSERT_TRUE(program.ok()) << program.error().message();
  const std::string written = program->document.to_text();
  // The written text is the only source of the second load, so everything the graph needs must be
  // in it.
  auto reloaded = SongProgram::from_sources("all.track", {{"all.track", written}});
  ASSERT_TRUE(reloaded.ok()) << reloaded.error().message() << "\n" << written;
  expect_same_values(program->document, reloaded->document);
}

TEST(Writer, WholeNumbersHaveNoFraction) {
  TrackDocument doc = parse_ok("# Songs\n## s\n@tempo 132.0\n@length 16.00\n@param x 0.50\n");
  EXPECT_EQ(doc.to_text(), "# Songs\n\n## s\n@tempo 132\n@length 16\n@param x 0.5\n");
}

TEST(Writer, ContoursComeBackWithinRounding) {
  // Pitch contours are written as curve points; values may differ in the last bits.
  TrackDocument doc = parse_ok(
      "# Layers\n## L\nlead 0 0 3\n  pitch 0 0 ease-in, 0.1 1, 0.3 -2 linear, 0.7 0.5\n"
      "lead 1 0 0 glide 3\nlead 2 0 1\n  pitch 0.2 1, 0.2 4, 0.9 0\n");
  const std::string written = doc.to_text();
  TrackDocument again = parse_ok(written);
  // The text is written a second time from the reparsed document and compared loosely, because
  // exact equality would fail on a last digit.
  EXPECT_TRUE(texts_match_within_rounding(written, again.to_text())) << written << "\n" << again.to_text();
  const Layer& a = doc.sections.layers.items[0].value;
  const Layer& b = again.sections.layers.items[0].value;
  ASSERT_EQ(a.notes.size(), b.notes.size());
  for (std::size_t i = 0; i < a.notes.size(); ++i) {
    // Points are paired by index, so the third note's two points at 0.2 (values 1 and 4) must both
    // survive, in order. Positions and values may drift by 1e-5, but the curve kind must match
    // exactly.
    const auto pa = a.notes[i].pitch_curve(), pb = b.notes[i].pitch_curve();
    ASSERT_EQ(pa.size(), pb.size()) << i;
    for (std::size_t k = 0; k < pa.size(); ++k) {
      EXPECT_NEAR(pa[k].position, pb[k].position, 1e-5f);
      EXPECT_NEAR(pa[k].value, pb[k].value, 1e-5f);
      EXPECT_EQ(pa[k].curve, pb[k].curve);
    }
  }
}

}  // namespace
}  // namespace music::track
