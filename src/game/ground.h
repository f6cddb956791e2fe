// The ground under the playfield: its segments, the hash that decorates it, and its per-step update.
//
// The ground keeps no geometry. The game state holds only the scroll distance, a colour tint and a short
// list of segments (`Mark`); the playfield drawing regenerates every decoration each frame from a 32-bit
// integer hash of (row, column), so the same scroll and segments give the same ground on every machine.
//
// The drawing lives in game/render/ground_draw.h.
//
// Thread-safety: plain functions on values; called from the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace game {

// ---------------------------------------------------------------------------------------------------
// Segments

// How a segment decorates its cells; each act has its own.
enum class Decoration : std::uint8_t { WobblyRings, Pentagons, GriddedSquares };

// One ground segment: a change of ground look that applies to every row whose number is smaller than
// `row` (row numbers decrease upwards, so a segment covers the ground from its start row up).
struct Mark {
  std::int32_t row = INT32_MAX;  // start row; INT32_MAX covers every row
  float r = 1.0f;                // colour factors of the decorations, about 0.5 to 2
  float g = 1.0f;
  float b = 1.0f;
  float density = 0.4f;                       // chance (0 to 1) that a cell holds a decoration
  float scale = 1.0f;                         // size factor of the decorations
  Decoration kind = Decoration::WobblyRings;  // decoration style

  bool operator==(const Mark&) const = default;
};

// The game keeps at most this many segments, oldest first.
inline constexpr std::size_t kMaxMarks = 8;

// The one segment a new game starts with: it covers the whole ground until it drops out of the list.
Mark initial_mark();

// The tint of a new game (act 0 palette).
inline constexpr std::array<float, 3> kInitialTint = {1.0f, 1.0f, 1.0f};

// The ground as the game keeps it: kept across runs, so the title's backdrop scrolls on.
struct Ground {
  float distance = 0;                        // scroll, design units
  std::array<float, 3> tint = kInitialTint;  // colour tint
  std::vector<Mark> marks{initial_mark()};   // segments, oldest first
};

// ---------------------------------------------------------------------------------------------------
// Grid

inline constexpr float kCellSize = 250.0f;  // design units; the ground is 5 cells wide
inline constexpr int kColumns = 5;

// The row whose band holds the playfield's top edge at this scroll: floor((-360 - scroll) / 250),
// saturated to the 32-bit range.
std::int32_t top_row(float scroll);

// ---------------------------------------------------------------------------------------------------
// Hash

// 32-bit PCG-style hash of the ground and the dust (wrapping integer arithmetic only).
std::uint32_t pcg(std::uint32_t v);

// The low 16 bits of a hash as a value in [0, 1].
float unit(std::uint32_t h);

// ---------------------------------------------------------------------------------------------------
// Looks

// What the ground moves toward: the act palette times the section look of the current song's subtitle.
struct GroundTarget {
  float r, g, b;
  float density;
  float scale;
  Decoration kind;
};

// Act index 0, 1, 2 (beyond 2 uses 2); subtitle of the current song, empty when there is none.
GroundTarget ground_target(std::uint32_t act, std::string_view subtitle);

// ---------------------------------------------------------------------------------------------------
// Update

// One step of the ground, called once per frame step with the step's duration dt (seconds):
// advances the scroll (`distance`, design units) by the heat, appends a segment when the look changed
// (dropping the oldest beyond kMaxMarks) and eases the tint toward the target colour.
void update_ground(float dt, float heat, std::uint32_t act, std::string_view subtitle, Ground& ground);

}  // namespace game
