// The HUD font: Inter Bold, compiled into the program, registered with the window's canvas once.
//
// The font id is kept in a process-wide write-once cell: the first successful registration sets it and
// every later text call reads it. A failed registration is reported once on standard error and leaves
// every text invisible (shapes are still drawn).
//
// Thread-safety: load_font and font() may be called from any thread; drawing stays on the main thread.
#pragma once

#include <optional>

#include "canvas/canvas.h"

namespace hud {

// Registers the embedded font with the canvas. On failure prints "Failed to load HUD font: {error}"
// and returns false; text drawing is then skipped for the rest of the run.
bool load_font(canvas::Canvas& canvas);

// The registered font, or none before load_font succeeded (or after it failed).
std::optional<canvas::FontId> font();

}  // namespace hud
