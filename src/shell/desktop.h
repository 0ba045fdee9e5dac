#pragma once

#include <optional>

#include "shell/app.h"
#include "ui/qt/window.h"

namespace meshdeck {

// Shows the cards' state outside the window: the window's icon carries the worst tone's
// mark, a tray item (when the desktop has a tray watcher) its icon, a digest of the three
// cards and a call for attention while one has failed; each change of a card is a desktop
// notification unless MESHDECK_NOTIFY=0. A failed card asks for attention while the window
// is in the background.
void connectDesktop(app& state, ui::qt::Window& window);

// Shows and raises the window (on `screen` when given), as a click in the tray or a
// second launch asks.
void bringUp(app& state, ui::qt::Window& window, std::optional<Screen> screen = std::nullopt);

}  // namespace meshdeck
