// The sections of the game music: a song's subtitle parsed once into a `Section`, and one table of what
// the game and the HUD attach to each (name colour, route banner, narration, spawns, score booking, the
// look of the ground), with the route thresholds beside it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace section {

enum class Section : std::uint8_t {
  Other,  // a subtitle this table does not know, or none
  Intro,  // "LUMAREL"
  Verse,
  VerseII,
  Reprise,
  Rush,
  Wire,
  Bridge,
  Boss,
  Clear,
};

// What a beat of a section spawns while no boss is out.
enum class Spawns : std::uint8_t {
  Song,      // the song's own cues while any lie ahead, else waves and single enemies
  Any,       // one enemy of any kind every beat
  Drifters,  // one drifter every fourth beat
  Soft,      // a drifter or a weaver every second beat
  None,      // the intro and the victory spawn nothing
};

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// How a section tints and fills the ground: colour factors, mark density and mark scale.
struct GroundLook {
  float r = 1, g = 1, b = 1, density = 0.4f, scale = 1;
};

struct Traits {
  Section section;
  std::string_view subtitle;  // the name in the songs and on screen; empty for Other
  Colour colour;              // of the name wherever it is shown
  std::string_view banner;    // why the route was taken, shown when it starts; empty: no banner
  std::array<std::string_view, 3> narration;  // told on the first entry in act 0, 1, 2 and later
  Spawns spawns;
  Section books_to;  // the section whose score an award here counts to
  Section tally;     // the end screen's row that counts an entry here; Other: none
  GroundLook ground;
};

// The section a subtitle names; Other for an unknown one or none.
Section parse(std::optional<std::string_view> subtitle);

const Traits& traits(Section s);

// ---- Routes ----
// The verses jump to a route when the player's measures cross these (the songs' @jump lines say the same).
inline constexpr float kRushFury = 0.6f;    // fury above: the rush
inline constexpr float kWireRisk = 0.5f;    // risk above: the wire
inline constexpr float kBridgeFury = 0.1f;  // fury below: the bridge
// The holding-fire meter marks the bridge here: a player this restrained has stopped killing.
inline constexpr float kBridgeRestraint = 0.9f;

// The route the songs would take next for these measures, checked in the songs' order; Other: none.
Section predicted_route(float fury, float risk);

// The bridge banner for a player who kept firing: a low kill rate brings the bridge to a player who fires
// and misses too, and is told so.
inline constexpr std::string_view kBridgeWhileFiring = "BECAUSE YOUR SHOTS FOUND NOTHING";

}  // namespace section
