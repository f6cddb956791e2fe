// Filling the HUD's view from the game record.

#include <algorithm>
#include <cmath>
#include <string>

#include "game/render/render.h"
#include "game/run/run.h"
#include "hud/hud.h"
#include "section/section.h"

namespace game::draw {

namespace {

// Lane levels by kills, and the kills at which each next level opens.
constexpr std::uint32_t kLaneKills[3] = {30, 150, 350};

// Narration is typed out at this many characters per second.
constexpr float kTypeRate = 40.0f;

hud::Phase phase_of(Outcome outcome) {
  switch (outcome) {
    case Outcome::Running:
      return hud::Phase::Running;
    case Outcome::Victory:
      return hud::Phase::Epilogue;
    case Outcome::GameOver:
      return hud::Phase::GameOver;
    case Outcome::Finished:
      return hud::Phase::RunComplete;
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can still
  // warn when a new outcome is not handled.
  return hud::Phase::Running;
}

// How many times the run entered a section that the end screen counts in `row`'s tally.
std::uint32_t times_entered(const Game& game, section::Section row) {
  std::uint32_t count = 0;
  for (const auto& [subtitle, visits] : game.run.section_visits) {
    // Compares the tally section, not the subtitle's own section, so several subtitles can add up
    // in one row.
    if (section::traits(section::parse(subtitle)).tally == row) count += visits;
  }
  return count;
}

hud::Tally tally(const Game& game, section::Section row) {
  return {std::string(section::traits(row).subtitle), times_entered(game, row)};
}

}  // namespace

std::optional<std::string> predicted_route(float fury, float risk) {
  const section::Section route = section::predicted_route(fury, risk);
  // Other means that no route is predicted, which callers see as an empty optional.
  if (route == section::Section::Other) return std::nullopt;
  return std::string(section::traits(route).subtitle);
}

// Counts UTF-8 characters rather than bytes, so a cut never splits one. With "é!" and count 1 the
// scan passes both bytes of "é" and stops at "!", returning two bytes. The result points into
// `text`, which must outlive it.
std::string_view typed_prefix(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
    const bool starts_character = (byte & 0xC0) != 0x80;
    if (starts_character) {
      if (chars == count) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

hud::State hud_state(const Game& game, float pulse) {
  hud::State st;
  st.score = game.run.score;
  st.best = game.best;
  // A chain of 0 still shows 1, and a chain of 12 shows 8.
  st.multiplier = std::min<std::uint32_t>(std::max<std::uint32_t>(game.run.chain, 1), 8);
  st.lives = game.ship.lives;
  // The values are unsigned, so subtracting with grazes past the goal would wrap to a huge number;
  // the test gives 0 instead.
  st.to_next_life = game.run.graze_goal > game.run.grazes ? game.run.graze_goal - game.run.grazes : 0;

  // 200 kills pass 30 and 150 but not 350: power 2, with 150 more needed. Testing power before the
  // table lookup keeps the index inside its three entries.
  st.power = 0;
  while (st.power < 3 && game.run.kills >= kLaneKills[st.power]) ++st.power;
  st.power_needed = st.power < 3 ? kLaneKills[st.power] - game.run.kills : 0;

  st.heat = game.run.heat;
  st.grazing = game.run.risk;
  st.killing = game.run.fury;
  st.holding_fire = game.run.restraint;
  st.pulse = pulse;

  // The subtitle reported by the game wins; the section stored in the run fills in when there is
  // none.
  st.section = game.subtitle().value_or(game.run.section);
  st.next_route = predicted_route(game.run.fury, game.run.risk);
  st.layer_levels = game.audio.layer_levels();

  // The boss passes under the HUD's panels at the ends of its sweep: back their text while it does.
  const BossLook boss = boss_look(game, pulse);
  for (std::size_t i = 0; i < hud::kPanelCount; ++i) st.panel_backing[i] = boss_cover(boss, hud::panels()[i]);

  // Under a menu the banner and the narration wait: nothing but the menu's own words over the run.
  const bool menu_up = game.mode != menu::Screen::Playing;
  if (game.run.route_banner && !menu_up) {
    st.title_card =
        hud::TitleCard{game.run.route_banner->name, game.run.route_banner->reason, game.run.route_banner_age};
  }
  if (game.run.line && !menu_up) {
    // Half a second shows 20 characters; a negative age counts as 0 and shows none.
    const float typed = std::max(game.run.line_age, 0.0f) * kTypeRate;
    // The cap keeps the float within what size_t can hold, since an out-of-range conversion is
    // undefined.
    const auto count = static_cast<std::size_t>(std::min(typed, 1e6f));
    st.narration = hud::Narration{std::string(typed_prefix(*game.run.line, count)), game.run.line_loud};
  }

  st.phase = phase_of(game.run.outcome);
  // Victory is left out because the epilogue is still running; the end-of-run fields then keep
  // their defaults.
  if (st.phase == hud::Phase::GameOver || st.phase == hud::Phase::RunComplete) {
    st.style = std::string(run::run_style(game.run));
    for (const auto& entry : game.scores.entries())
      st.table.push_back({entry.name, entry.score, entry.assisted});
    // Taking the prompts from the menu view makes the end screen name the same keys or pad buttons
    // as the menus.
    const menu::View prompts = menu_view(game);
    st.restart_key = prompts.fire;
    st.title_key = prompts.back;
    st.highlight = game.highlight;
    st.name_entry = game.name_entry;

    using section::Section;
    st.phases = hud::ranked({tally(game, Section::Verse), tally(game, Section::Boss)});
    st.routes =
        hud::ranked({tally(game, Section::Rush), tally(game, Section::Wire), tally(game, Section::Bridge)});
    st.quiet_route_opened = times_entered(game, Section::Bridge) > 0;
  }
  return st;
}

BossLook boss_look(const Game& game, float pulse) {
  // Values are matched by position, and several neighbours are floats, so a swapped pair would
  // compile unnoticed. The hit points need explicit casts because braces reject narrowing from
  // integer to float.
  return BossLook{game.boss.state,         game.boss.pos,    float(game.boss.hp),
                  float(game.boss.hp_max), game.boss.flash,  game.boss.exit,
                  game.boss.idle,          game.clocks.spin, pulse};
}

bool hud_visible(const Game& game) {
  switch (game.mode) {
    case menu::Screen::Playing:
    case menu::Screen::Paused:
    case menu::Screen::ConfirmQuit:
      return true;
    case menu::Screen::Settings:
    case menu::Screen::HowToPlay:
    case menu::Screen::Controls:
    case menu::Screen::Calibrate:
      // These screens can open over a paused run or from elsewhere; the HUD stays only when
      // leaving them leads back to the pause screen.
      return game.return_mode == menu::Screen::Paused;
    case menu::Screen::Title:
      return false;
  }
  return false;
}

}  // namespace game::draw
