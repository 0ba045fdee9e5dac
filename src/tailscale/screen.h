#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "tailscale/snapshot.h"
#include "tailscale/watch.h"
#include "ui/element.h"
#include "views/filter.h"
#include "views/history.h"
#include "views/pieces.h"

namespace meshdeck {

// The watch as the screen offers it: who is watched, and the menu's "Watch" / "Stop
// watching" (none without `toggle`). Copied into the rows, which are built later.
struct PeerWatch {
    const WatchList* list = nullptr;
    std::function<void(const peerInfo&)> toggle;
};

// What the screen holds beside its snapshot: the list's filter (none: no field), the watch,
// and a passing note for its last line.
struct PeerScreen {
    ListFilter* filter = nullptr;
    PeerWatch watch;
    std::string_view note;
    historyPanel history;
};

// The Tailscale screen over one snapshot: the node, its error or first warning, the peers
// (filtered, each copying its address, with a menu) and the data's age. `peers` keeps the
// list's scroll position across builds; `since` is the program's start.
ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& snap,
                             ui::ListState& peers, const Time& since,
                             const PeerScreen& extras = {});

// "✓ 在线" or "× 离线".
void onlineBadge(ui::Ctx& c, bool online);

}  // namespace meshdeck
