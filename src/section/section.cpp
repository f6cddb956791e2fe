/*
 * Turns a song's subtitle into a section and looks up what belongs to that section, both by linear
 * search of one constant table. The usual path is parse for the section, then traits for its row;
 * both fall back to Other instead of failing. Choosing a route from the player's measures is
 * separate and reads only the thresholds in the header.
 */
#include "section/section.h"

namespace section {

namespace {

constexpr Colour kOtherColour{120, 170, 230};
constexpr std::array<std::string_view, 3> kNoLines{};

// The table stores views, so the text passed in must outlive it; string literals do.
constexpr std::array<std::string_view, 3> same_line(std::string_view line) {
  return {line, line, line};
}

// Lookups compare the section and subtitle fields, so row order is free except that Other must
// stay first, as the fallback of traits. A new enumerator needs a row here, or traits answers with
// Other's. Subtitles must stay unique, since the first match wins.
constexpr std::array<Traits, 10> kTraits = {{
    {Section::Other, "", kOtherColour, "", kNoLines, Spawns::Song, Section::Verse, Section::Other, {}},
    {Section::Intro, "LUMAREL", kOtherColour, "", kNoLines, Spawns::None, Section::Verse, Section::Other, {}},
    {Section::Verse,
     "VERSE",
     kOtherColour,
     "",
     same_line("The meters are the song listening to you. Kill, graze, or hold fire."),
     Spawns::Song,
     Section::Verse,
     Section::Verse,
     {}},
    {Section::VerseII,
     "VERSE II",
     kOtherColour,
     "",
     same_line("Deeper in. The system runs colder here."),
     Spawns::Song,
     Section::Verse,
     Section::Verse,
     {}},
    {Section::Reprise,
     "REPRISE",
     kOtherColour,
     "",
     same_line("The last stretch. Everything you've touched is still running."),
     Spawns::Song,
     Section::Verse,
     Section::Verse,
     {}},
    {Section::Rush,
     "RUSH",
     {255, 140, 70},
     "BECAUSE YOU KEPT KILLING",
     {"Burn through. Nothing here slows for you.", "Burn through. It's not routine anymore.",
      "Burn through. There's nothing left to slow."},
     Spawns::Any,
     Section::Rush,
     Section::Rush,
     {1.35f, 0.8f, 0.55f, 0.3f, 0.85f}},
    {Section::Wire,
     "WIRE",
     {150, 220, 255},
     "BECAUSE YOU KEPT GRAZING",
     {"One wingbeat from the fire.", "It knows your margins now. Stay inside them.",
      "Everything you dodged is still out there."},
     Spawns::Drifters,
     Section::Wire,
     Section::Wire,
     {0.7f, 1.05f, 1.4f, 0.62f, 1.15f}},
    {Section::Bridge,
     "BRIDGE",
     {140, 200, 120},
     "BECAUSE YOU HELD YOUR FIRE",
     {"Nothing's chasing you here. Hold your fire and it stays that way.",
      "It's not chasing you. Not yet, not if you don't start it.",
      "Even it needs the quiet. Let it have this much."},
     Spawns::Soft,
     Section::Bridge,
     Section::Bridge,
     {0.75f, 1.25f, 0.85f, 0.52f, 1.3f}},
    // The boss's taunt and growl are the boss's own, by act (game/run/sections.cpp).
    {Section::Boss,
     "BOSS",
     {230, 90, 200},
     "",
     kNoLines,
     Spawns::Song,
     Section::Boss,
     Section::Boss,
     {1.3f, 0.65f, 1.2f, 0.34f, 1.0f}},
    // The clearing says its line on every entry (game/run/sections.cpp), not once per act.
    {Section::Clear, "CLEAR", kOtherColour, "", kNoLines, Spawns::None, Section::Verse, Section::Other, {}},
}};

}  // namespace

Section parse(std::optional<std::string_view> subtitle) {
  if (!subtitle || subtitle->empty()) return Section::Other;
  for (const Traits& t : kTraits) {
    // The match is exact, including case and spaces: "VERSE II" gives VerseII, while "Verse II"
    // gives Other.
    if (t.subtitle == *subtitle) return t.section;
  }
  return Section::Other;
}

// The reference points into the constant table, so it stays valid after the call.
const Traits& traits(Section s) {
  for (const Traits& t : kTraits) {
    if (t.section == s) return t;
  }
  return kTraits[0];
}

// The order settles overlaps: fury 0.7 with risk 0.9 gives Rush, and fury 0.05 with risk 0.6 gives
// Wire, not Bridge. The comparisons are strict, so fury at kRushFury with risk at kWireRisk gives
// Other.
Section predicted_route(float fury, float risk) {
  if (fury > kRushFury) return Section::Rush;
  if (risk > kWireRisk) return Section::Wire;
  if (fury < kBridgeFury) return Section::Bridge;
  return Section::Other;
}

}  // namespace section
