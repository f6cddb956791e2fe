// Name entry at the end of a run: what may be typed, and saving the row into the score table.
#include <cctype>

#include "game/game.h"
#include "game/run/run.h"

namespace game::run {

namespace {

constexpr std::size_t kMaxNameLength = 10;

}  // namespace

void start_name_entry(Game& game) {
  if (!game.score_qualifies() || !game.name_entry_offered) return;
  game.name_entry.emplace();
  game.keys_held_at_entry = game.keys_down;
  game.name_text_blocked = false;
}

void submit_name(Game& game) {
  if (!game.name_entry) return;
  const std::string_view style = run_style(game.run);
  game.highlight =
      game.scores.insert(*game.name_entry, game.run.score, std::string(style), game.run.rules.assisted);
  game.name_entry.reset();
  game.fire_released = false;
}

void append_name_text(std::optional<std::string>& name_entry, std::string_view text) {
  if (!name_entry) return;
  std::string& name = *name_entry;
  for (const char ch : text) {
    if (name.size() >= kMaxNameLength) break;
    const auto c = static_cast<unsigned char>(ch);
    // Only ASCII letters, digits and spaces; every byte of a multi-byte character is above 0x7F and skipped.
    if (c == ' ' || (c < 0x80 && std::isalnum(c))) name.push_back(static_cast<char>(std::toupper(c)));
  }
}

void erase_name_character(std::optional<std::string>& name_entry) {
  if (!name_entry || name_entry->empty()) return;
  std::string& name = *name_entry;
  // Remove one whole UTF-8 character: continuation bytes first, then its lead byte.
  while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
  if (!name.empty()) name.pop_back();
}

}  // namespace game::run
