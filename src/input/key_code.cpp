/*
 * Converts key codes to their names and back, both through one table.
 */
#include "input/key_code.h"

#include <array>

namespace input {
namespace {

// Expands the same list as the enum, so entry i names the code of value i.
constexpr std::array<std::string_view, kKeyCodeCount> kNames = {
#define LUMAREL_KEY_NAME(name) #name,
    LUMAREL_KEY_CODES(LUMAREL_KEY_NAME)
#undef LUMAREL_KEY_NAME
};

}  // namespace

std::string_view key_name(KeyCode code) {
  const auto index = static_cast<std::size_t>(code);
  return index < kNames.size() ? kNames[index] : std::string_view{};
}

// Linear scan; an empty name matches no entry.
std::optional<KeyCode> key_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<KeyCode>(i);
  }
  return std::nullopt;
}

}  // namespace input
