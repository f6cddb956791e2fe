/*
 * Checks the table of song sections and the two ways into it: parse turns a subtitle into a
 * section, and predicted_route picks one from fury and risk. The table is walked over a list of
 * sections, so that links from one row to another are tested along with each row itself.
 */
#include "section/section.h"

#include <gtest/gtest.h>

#include <string>

namespace section {
namespace {

// Kept by hand: a section missing from this list is skipped by the loops below without any
// failure.
constexpr Section kAll[] = {Section::Other,   Section::Intro, Section::Verse, Section::VerseII,
                            Section::Reprise, Section::Rush,  Section::Wire,  Section::Bridge,
                            Section::Boss,    Section::Clear};

TEST(SectionTable, EverySectionHasItsOwnRowAndParsesBackFromItsSubtitle) {
  for (Section s : kAll) {
    const Traits& t = traits(s);
    EXPECT_EQ(t.section, s);
    EXPECT_EQ(parse(t.subtitle), s) << t.subtitle;
    // Bookings and tallies name a section the end screen can show.
    EXPECT_FALSE(traits(t.books_to).subtitle.empty()) << t.subtitle;
    if (t.tally != Section::Other) {
      EXPECT_FALSE(traits(t.tally).subtitle.empty()) << t.subtitle;
    }
  }
}

TEST(SectionParse, MatchesWholeSubtitlesOnly) {
  EXPECT_EQ(parse(std::nullopt), Section::Other);
  EXPECT_EQ(parse(""), Section::Other);
  EXPECT_EQ(parse("rush"), Section::Other);
  EXPECT_EQ(parse("RUSH "), Section::Other);
  EXPECT_EQ(parse("VERSE"), Section::Verse);
  EXPECT_EQ(parse("VERSE II"), Section::VerseII);
  EXPECT_EQ(parse(std::string("WIRE")), Section::Wire);
}

TEST(SectionRoutes, OnlyTheRoutesHaveBannersAndTheWireOneColour) {
  for (Section s : kAll) {
    const bool route = s == Section::Rush || s == Section::Wire || s == Section::Bridge;
    // Comparing two booleans tests both directions: a route without a banner fails, and so does a
    // banner on another section.
    EXPECT_EQ(!traits(s).banner.empty(), route) << traits(s).subtitle;
  }
  EXPECT_EQ(traits(Section::Wire).colour, (Colour{150, 220, 255}));
}

TEST(SectionRoutes, PredictionFollowsTheSongsOrderAtTheThresholds) {
  // The thresholds themselves do not count: exactly kRushFury gives Other. Where several
  // conditions hold, Rush beats Wire, and Wire beats Bridge.
  struct Case {
    float fury, risk;
    Section route;
  } cases[] = {
      {kRushFury, 0.0f, Section::Other},          {kRushFury + 0.01f, 1.0f, Section::Rush},
      {0.3f, kWireRisk, Section::Other},          {0.3f, kWireRisk + 0.01f, Section::Wire},
      {kBridgeFury, 0.0f, Section::Other},        {kBridgeFury - 0.01f, 0.0f, Section::Bridge},
      {kBridgeFury - 0.01f, 0.9f, Section::Wire},
  };
  for (const Case& c : cases) EXPECT_EQ(predicted_route(c.fury, c.risk), c.route) << c.fury << " " << c.risk;
}

}  // namespace
}  // namespace section
