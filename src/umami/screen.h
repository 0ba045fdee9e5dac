#pragma once

#include <memory>

#include "ui/element.h"
#include "umami/snapshot.h"
#include "views/pieces.h"

namespace meshdeck {

// The Umami screen over one snapshot: the website, today's figures, the week and the top
// pages, or the not-configured or failed body, and the data's age. `pages` keeps the
// list's scroll position.
ScreenAction umamiScreen(ui::Ctx& c, const ui::Theme& t,
                         const std::shared_ptr<const umamiSnapshot>& snap, ui::ListState& pages,
                         const Time& since);

}  // namespace meshdeck
