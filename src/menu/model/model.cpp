#include "menu/model/model.h"

#include <algorithm>
#include <array>

namespace menu {

namespace {

constexpr Item kTitle[] = {Item::StartRun, Item::HowToPlay, Item::Settings, Item::Quit};
constexpr Item kPaused[] = {Item::Resume, Item::HowToPlay, Item::Settings, Item::QuitToTitle};
constexpr Item kSettings[] = {Item::Music,      Item::Effects,     Item::ScreenShake,
                              Item::Fullscreen, Item::RenderScale, Item::Back};
constexpr Item kHowToPlay[] = {Item::Back};

constexpr std::array<std::string_view, 12> kLabels = {
    "START RUN",    "RESUME",     "HOW TO PLAY", "SETTINGS",      "MUSIC", "EFFECTS",
    "SCREEN SHAKE", "FULLSCREEN", "BACK",        "QUIT TO TITLE", "QUIT",  "RENDER SCALE",
};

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
    case Screen::Playing:
      break;
  }
  return {};
}

std::string_view label(Item item) {
  const auto i = static_cast<std::size_t>(item);
  return i < kLabels.size() ? kLabels[i] : std::string_view{};
}

bool is_slider(Item item) {
  return item == Item::Music || item == Item::Effects || item == Item::ScreenShake;
}

float slider_value(Item item, const settings::Settings& s) {
  settings::Settings copy = s;
  const float* v = slider(item, copy);
  return v ? *v : 0.0f;
}

void adjust(Item item, settings::Settings& settings, int direction) {
  if (item == Item::Fullscreen) {
    settings.fullscreen = !settings.fullscreen;
    return;
  }
  if (item == Item::RenderScale) {
    const int steps = 4;  // AUTO, 100, 75, 50
    const int next = (static_cast<int>(settings.render_scale) + (direction < 0 ? steps - 1 : 1)) % steps;
    settings.render_scale = static_cast<settings::RenderScale>(next);
    return;
  }
  if (float* v = slider(item, settings)) {
    *v = std::clamp(*v + 0.1f * static_cast<float>(direction), 0.0f, 1.0f);
  }
}

}  // namespace menu
