#pragma once

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string_view>

#include "tailscale/control.h"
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

// A ping's answer as its row shows it, until `until`.
struct shownPing {
    tsPing ping;
    Time until;
};

// The tailnet's controls as the screen offers them: what they offer beside the reading,
// the change under way (its control shows it is busy, and every control ignores presses
// meanwhile), why the last one was refused (or the last ping had no reply), and the ping
// answers shown on their rows (by the peer's key). Without `act`, no controls.
struct TailnetControls {
    const tsControls* offered = nullptr;
    std::optional<tsAction> running;
    std::string_view refused;
    std::string_view pingNote;  // why the last ping had no reply
    const std::map<std::string, shownPing>* pings = nullptr;
    std::function<void(tsAction)> act;
};

// What the screen holds beside its snapshot: the list's filter (none: no field), the watch,
// a passing note for its last line, the controls.
struct PeerScreen {
    ListFilter* filter = nullptr;
    PeerWatch watch;
    std::string_view note;
    historyPanel history;
    TailnetControls controls;
};

// The Tailscale screen over one snapshot and its verdict (the card's: the header's badge
// and the footer's period): the node, its error or first warning, the peers (filtered, each
// copying its address, with a menu) and the data's age. `peers` keeps the list's scroll
// position across builds; `since` is the program's start.
ScreenAction tailscaleScreen(ui::Ctx& c, const ui::Theme& t,
                             const std::shared_ptr<const statusSnapshot>& snap,
                             const verdict& judged, ui::ListState& peers, const Time& since,
                             const PeerScreen& extras = {});

// "via the daemon's socket" or "via the tailscale tool", with why the socket is not read
// (or a stream message dropped) after it.
std::string sourceLine(const statusSnapshot& s);

// "✓ 在线" or "× 离线".
void onlineBadge(ui::Ctx& c, bool online);

// The exit node menu: "None", "Allow LAN access", the suggested node, the tailnet's own
// nodes that offer exit by name, then the nodes with a location under their country's
// name with the city beside each; offline ones shown but not choosable, the one in use
// checked. Each choice starts its change through `act`.
std::vector<ui::MenuItem> exitNodeMenu(const statusSnapshot& s, const tsControls& offered,
                                       const std::function<void(tsAction)>& act);
// The key the screen knows a peer by (its rows, its ping answers).
std::string peerKey(const peerInfo& p);

}  // namespace meshdeck
