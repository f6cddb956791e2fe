// Section changes (route banners, boss taunts, narration once per act), the victory epilogue and the run
// style that names how the player played.
#include <algorithm>
#include <array>
#include <string>

#include "game/game.h"
#include "game/run/run.h"
#include "section/section.h"

namespace game::run {

namespace {

// The boss of each act sings its own taunt and growls its own line; later acts repeat the last.
constexpr std::array<audio::Taunt, 3> kBossTaunts = {audio::Taunt::First, audio::Taunt::Second,
                                                     audio::Taunt::Third};
constexpr std::array<std::string_view, 3> kBossGrowls = {
    "Turn back. You don't belong in this system.",
    "You again. I remember every one of you.",
    "Then take it. I'm tired of holding the line.",
};

// `style` has to match a string returned by `run_style` exactly; a style without an entry would
// leave the epilogue silent.
struct Epilogue {
  std::string_view style;
  std::array<std::string_view, 3> lines;
};

constexpr std::array<Epilogue, 6> kEpilogues = {{
    {"SCATTERSHOT",
     {"It counted every shot. Almost none of them landed.",
      "The quiet came anyway. You were too loud to hear it.",
      "It lets you through, still firing at nothing."}},
    {"RUSHER",
     {"The last siren cuts out. The channel is yours.", "Nothing is left to hold it against you.",
      "You wanted it quiet. It is quiet now."}},
    {"PACIFIST",
     {"It waited for a shot that never came.", "Whatever it was guarding, it is still standing.",
      "You were the only thing that passed through unchanged."}},
    {"METRONOME",
     {"You played it as written, all the way down.", "The system has nothing to say about you.",
      "It files you under: nothing happened here."}},
    {"WIREWALKER",
     {"Every shot it fired is still out there, missing you.", "You never touched the thing you came through.",
      "The system closes behind you, exactly as it was."}},
    {"BALANCED",
     {"You took the song apart and put it back together.",
      "It never worked out which of you was the instrument.", "The channel holds. So do you."}},
}};

constexpr float kEpilogueGap = 4.5f;  // seconds each epilogue line is shown

}  // namespace

std::optional<audio::Taunt> section_change(Game& game) {
  const std::optional<std::string> subtitle = game.subtitle();
  // A moment without a subtitle leaves `section` as it was, so VERSE, then none, then VERSE is not
  // a change and counts no second visit.
  if (!subtitle || *subtitle == game.run.section) return std::nullopt;
  game.run.section = *subtitle;
  // The offset belongs to the old section's chords; `follow_cues` sets it again at the next cue
  // with a key.
  game.run.key_offset = 0;
  game.run.section_visits[game.run.section] += 1;

  const section::Section kind = section::parse(game.run.section);
  const section::Traits& traits = section::traits(kind);
  if (!traits.banner.empty()) {
    // The bridge has two possible reasons, and recent fire decides which one the banner gives.
    const bool bridge_while_firing = kind == section::Section::Bridge && !held_fire_lately(game.run);
    game.run.route_banner =
        RouteBanner{std::string(traits.subtitle),
                    std::string(bridge_while_firing ? section::kBridgeWhileFiring : traits.banner)};
    game.run.route_banner_age = 0;
  }
  if (kind == section::Section::Clear) {
    narrate(game, "The system settles - quieter now.");
    return std::nullopt;
  }
  if (kind == section::Section::Boss) {
    const std::uint32_t boss = std::min<std::uint32_t>(game.run.act, 2);
    // A growl, since `narrate` could drop the line while a taunt is still held.
    growl(game.run, kBossGrowls[boss]);
    return kBossTaunts[boss];
  }

  // The key joins section and act, such as "VERSE0", so each act can tell its own line on the
  // first visit. It is inserted even when that line is empty; a later Verse in the same act then
  // gives the hint, once.
  const bool new_in_act = game.run.seen.insert(game.run.section + std::to_string(game.run.act)).second;
  const std::string_view line = traits.narration[std::min<std::uint32_t>(game.run.act, 2)];
  if (new_in_act) {
    if (!line.empty()) narrate(game, line);
  } else if (kind == section::Section::Verse && game.run.seen.insert("VERSE_HINT").second) {
    narrate(game, "Hold your fire a while, and the system opens somewhere soft.");
  }
  return std::nullopt;
}

void measure_restraint(Run& run, bool firing, float dts) {
  constexpr float kSettle = 3.0f;  // seconds: the measure covers about the last few seconds of play
  // A running average that moves towards 1 while fire is released and towards 0 while it is held.
  // With dts = 0.3 and fire released, 0.5 becomes 0.5 + 0.1 * 0.5 = 0.55. Capping the step at 1
  // stops a long frame from overshooting that range.
  run.restraint += std::min(dts / kSettle, 1.0f) * ((firing ? 0.0f : 1.0f) - run.restraint);
  if (firing) run.fire_held += dts;
}

bool held_fire_lately(const Run& run) {
  // From 0, about 2.1 s of released fire (3 * ln 2) reach this threshold.
  return run.restraint >= 0.5f;
}

bool held_fire_over_run(const Run& run) {
  // A run with no time yet counts as quiet, and so does one that held fire for exactly half of it.
  return run.time <= 0 || run.fire_held <= 0.5f * run.time;
}

std::string_view run_style(const Run& run) {
  // The quiet styles are the fire button's: a run that held it down and missed is not a pacifist's.
  const std::string_view quiet = held_fire_over_run(run) ? "PACIFIST" : "SCATTERSHOT";
  // Without `act > 0`, a run that ended before any boss was done would match as 0 == 0.
  if (run.act > 0 && run.bosses_spared == run.act) return quiet;
  if (run.section_scores.empty()) return "METRONOME";
  std::uint64_t total = 0;
  // Sums every booking, verse and boss included, while `route` below covers just three sections.
  for (const auto& [name, points] : run.section_scores) total += points;
  const auto score_of = [&run](section::Section s) {
    return section_score(run, section::traits(s).subtitle);
  };
  const std::uint64_t rush = score_of(section::Section::Rush);
  const std::uint64_t wire = score_of(section::Section::Wire);
  const std::uint64_t bridge = score_of(section::Section::Bridge);
  const std::uint64_t route = rush + wire + bridge;
  // With a total of 1000, a route of 200 goes on and 199 is a METRONOME. Past this line `route` is
  // above zero.
  if (total == 0 || total > 5 * route) return "METRONOME";  // route play earned less than a fifth
  const std::uint64_t m = std::max({rush, wire, bridge});
  // No section holds half of the route points: 400, 300 and 300 are balanced, while 500, 300 and
  // 200 are not.
  if (2 * m < route) return "BALANCED";
  // Ties go to rush, then wire. What remains is a run led by the bridge, which takes the quiet
  // style.
  if (rush == m) return "RUSHER";
  if (wire == m) return "WIREWALKER";
  return quiet;
}

void epilogue(Game& game, float dt) {
  game.run.ending_timer += dt;
  if (game.run.ending_timer < kEpilogueGap) return;
  // Checked before indexing the three lines. They appear at about 4.5, 9 and 13.5 s, and the run
  // finishes one gap later, at about 18 s, so the last line gets its full time.
  if (game.run.ending_line >= 3) {
    game.run.outcome = Outcome::Finished;
    game.fire_released = false;
    start_name_entry(game);
    return;
  }
  const std::string_view style = run_style(game.run);
  for (const Epilogue& e : kEpilogues) {
    if (e.style == style) narrate(game, e.lines[game.run.ending_line]);
  }
  game.run.ending_timer = 0;
  game.run.ending_line += 1;
}

}  // namespace game::run
