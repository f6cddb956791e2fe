#include "hud/font.h"

#include <atomic>
#include <cstdio>

#include "canvas/font/embedded_font.h"

namespace hud {

namespace {

// 0 not loaded yet, 1 loaded (id in `g_id`), 2 failed.
enum : int { kUnset = 0, kLoaded = 1, kFailed = 2 };
std::atomic<int> g_state{kUnset};
std::atomic<std::uint32_t> g_id{0};

}  // namespace

bool load_font(canvas::Canvas& canvas) {
  auto id = canvas.register_font(canvas::font::inter_bold());
  if (!id) {
    std::fprintf(stderr, "Failed to load HUD font: %s\n", id.error().message().c_str());
    int expected = kUnset;
    g_state.compare_exchange_strong(expected, kFailed);
    return false;
  }
  // Write once: a later canvas registers the same bytes, but the id of the first one is kept.
  int expected = kUnset;
  if (g_state.load() == kUnset) {
    g_id.store(id->index);
    g_state.compare_exchange_strong(expected, kLoaded);
  }
  return g_state.load() == kLoaded;
}

std::optional<canvas::FontId> font() {
  if (g_state.load() != kLoaded) return std::nullopt;
  return canvas::FontId{g_id.load()};
}

}  // namespace hud
