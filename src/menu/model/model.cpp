/*
 * Holds the menus as constant tables and steps settings in place, with no state of its own. A
 * screen selects a table of items, and an item's numeric value then leads to its label and, for
 * the rebindable controls, to its control index. Item values, label order and the bind range
 * therefore have to change together.
 */
#include "menu/model/model.h"

#include <algorithm>
#include <array>

namespace menu {

namespace {

// The order in these tables is the order on screen, and a row index is a position in them. They
// have static storage, so the spans that items returns stay valid.
constexpr Item kTitle[] = {Item::StartRun, Item::HowToPlay, Item::Settings, Item::Quit};
constexpr Item kPaused[] = {Item::Resume, Item::HowToPlay, Item::Settings, Item::QuitToTitle};
constexpr Item kSettings[] = {Item::Music,       Item::Effects,        Item::ScreenShake, Item::Fullscreen,
                              Item::RenderScale, Item::ReduceFlashing, Item::Assist,      Item::AudioOffset,
                              Item::Calibrate,   Item::Controls,       Item::Back};
constexpr Item kHowToPlay[] = {Item::Back};
constexpr Item kConfirmQuit[] = {Item::KeepPlaying, Item::AbandonRun};

// Turns a control index into its item: 0 gives 20 (BindFirst) and 11 gives 31 (BindLast). It is
// the inverse of bound_control.
constexpr Item bind(int i) {
  return static_cast<Item>(static_cast<int>(Item::BindFirst) + i);
}
constexpr Item kControls[] = {bind(0),
                              bind(1),
                              bind(2),
                              bind(3),
                              bind(4),
                              bind(5),
                              bind(6),
                              bind(7),
                              bind(8),
                              bind(9),
                              bind(10),
                              bind(11),
                              Item::RestoreDefaults,
                              Item::Back};

// Indexed by the item's value, not by screen order, so a new label must go at the position of its
// enum value. Too few strings would still compile and leave empty labels at the end.
constexpr std::array<std::string_view, 32> kLabels = {
    "START RUN",
    "RESUME",
    "HOW TO PLAY",
    "SETTINGS",
    "MUSIC",
    "EFFECTS",
    "SCREEN SHAKE",
    "FULLSCREEN",
    "BACK",
    "QUIT TO TITLE",
    "QUIT",
    "REDUCE FLASHING",
    "ASSIST",
    "AUDIO OFFSET",
    "CALIBRATE",
    "CONTROLS",
    "KEEP PLAYING",
    "QUIT TO TITLE",
    "RESTORE DEFAULTS",
    "RENDER SCALE",
    "MOVE UP",
    "MOVE DOWN",
    "MOVE LEFT",
    "MOVE RIGHT",
    "FIRE",
    "FOCUS",
    "PAUSE",
    "CONFIRM",
    "MENU UP",
    "MENU DOWN",
    "MENU LEFT",
    "MENU RIGHT",
};

// Returns a pointer into the given settings so that adjust can write through it, or null for an
// item that is no slider. Its cases must match is_slider.
float* slider(Item item, settings::Settings& s) {
  switch (item) {
    case Item::Music:
      return &s.music_volume;
    case Item::Effects:
      return &s.effects_volume;
    case Item::ScreenShake:
      return &s.screen_shake;
    default:
      return nullptr;
  }
}

}  // namespace

std::span<const Item> items(Screen screen) {
  switch (screen) {
    case Screen::Title:
      return kTitle;
    case Screen::Paused:
      return kPaused;
    case Screen::Settings:
      return kSettings;
    case Screen::HowToPlay:
      return kHowToPlay;
    case Screen::Controls:
      return kControls;
    case Screen::ConfirmQuit:
      return kConfirmQuit;
    // Neither screen has rows, so both get an empty span.
    case Screen::Calibrate:
    case Screen::Playing:
      break;
  }
  return {};
}

// Since 0 is also the first row, the result cannot tell a missing item from the top one. CONTROLS
// on the settings screen gives 9.
std::size_t row_of(Screen screen, Item item) {
  const std::span<const Item> rows = items(screen);
  const auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? 0 : static_cast<std::size_t>(it - rows.begin());
}

std::string_view label(Item item) {
  const auto i = static_cast<std::size_t>(item);
  return i < kLabels.size() ? kLabels[i] : std::string_view{};
}

bool is_slider(Item item) {
  return item == Item::Music || item == Item::Effects || item == Item::ScreenShake;
}

// The lookup needs mutable settings, so it runs on a copy and the caller's stay untouched.
float slider_value(Item item, const settings::Settings& s) {
  settings::Settings copy = s;
  const float* v = slider(item, copy);
  return v ? *v : 0.0f;
}

std::optional<std::size_t> bound_control(Item item) {
  const auto i = static_cast<int>(item);
  // The range is checked before subtracting, so an item below BindFirst cannot wrap to a huge
  // index.
  if (i < static_cast<int>(Item::BindFirst) || i > static_cast<int>(Item::BindLast)) return std::nullopt;
  return static_cast<std::size_t>(i - static_cast<int>(Item::BindFirst));
}

void adjust(Item item, settings::Settings& settings, int direction) {
  switch (item) {
    case Item::Fullscreen:
      settings.fullscreen = !settings.fullscreen;
      return;
    case Item::ReduceFlashing:
      settings.reduce_flashing = !settings.reduce_flashing;
      return;
    case Item::Assist:
      settings.assist = !settings.assist;
      return;
    case Item::AudioOffset:
      // The sum is clamped, so a step at either end of the range stays there.
      settings.audio_offset_ms = std::clamp(settings.audio_offset_ms + kAudioOffsetStep * direction,
                                            -settings::kMaxAudioOffsetMs, settings::kMaxAudioOffsetMs);
      return;
    default:
      break;
  }
  if (item == Item::RenderScale) {
    const int steps = 4;  // AUTO, 100, 75, 50
    // Going left adds 3, which is one step back modulo 4 and keeps the sum from turning negative:
    // from 0 it gives 3, and a step right from 3 gives 0. This relies on the enum's values being 0
    // to 3 in that order.
    const int next = (static_cast<int>(settings.render_scale) + (direction < 0 ? steps - 1 : 1)) % steps;
    settings.render_scale = static_cast<settings::RenderScale>(next);
    return;
  }
  // Items without a slider yield null and change nothing. A step that overshoots stops at the
  // limit, so 0.95 goes to 1, and the next step left gives 0.9.
  if (float* v = slider(item, settings)) {
    *v = std::clamp(*v + 0.1f * static_cast<float>(direction), 0.0f, 1.0f);
  }
}

}  // namespace menu
