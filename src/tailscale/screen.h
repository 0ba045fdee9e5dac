#pragma once

#include <memory>

#include "tailscale/snapshot.h"
#include "ui/element.h"
#include "views/pieces.h"

namespace meshdeck {

// The Tailscale screen over one snapshot: the node, its error or first warning, the peers
// and the data's age. `peers` keeps the list's scroll position across builds; `since` is
// the program's start.
ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& snap,
                             ui::ListState& peers, const Time& since);

// "✓ 在线" or "× 离线".
void onlineBadge(ui::Ctx& c, bool online);

}  // namespace meshdeck
