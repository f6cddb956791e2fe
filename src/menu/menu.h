// Menus and screens: the title screen, the pause menu, the settings and the how-to-play page.
//
// Drawn last in every frame, over the playfield (and the HUD when a run is behind the menu). While a run
// is being played nothing is drawn. The game keeps the screen, the selected row and the settings and
// moves them through the menu model (menu/model/model.h); this module draws them.
//
//   menu::render(canvas, {480, 360}, scale, menu::Screen::Settings, cursor, settings);
//
// Layout: design units with the origin at the playfield centre (y down), multiplied by `scale`; text
// goes through the HUD's shadowed text, so nothing is drawn before hud::load_font succeeded but the
// backdrop and the sliders.
// Thread-safety: main thread only.
#pragma once

#include <cstddef>

#include "canvas/canvas.h"
#include "hud/draw.h"
#include "menu/model/model.h"
#include "settings/settings.h"

namespace menu {

// Draws the screen: backdrop, heading, items with the selected one marked, the settings' values and the
// footer. Nothing for Screen::Playing. `half` is half the playfield size, always (480, 360); a `selected`
// index beyond the rows marks nothing.
void render(canvas::Canvas& canvas, hud::Point half, float scale, Screen screen, std::size_t selected,
            const settings::Settings& settings);

}  // namespace menu
