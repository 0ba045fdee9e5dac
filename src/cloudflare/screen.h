#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "cloudflare/form.h"
#include "cloudflare/snapshot.h"
#include "cloudflare/tunnels.h"
#include "ui/element.h"
#include "views/filter.h"
#include "views/history.h"
#include "views/pieces.h"

namespace meshdeck {

// What the screen holds beside its snapshot: the list's filter (none: no field) and a
// passing note for its last line.
struct ZoneScreen {
    ListFilter* filter = nullptr;
    std::string_view note;
    cfSetupForm* setup = nullptr;        // the set-up form (none: no "Set up")
    bool saved = false;                  // a token was saved from the form
    SetupAction* setupAction = nullptr;  // what the form's buttons asked for
    historyPanel history;
    // The tunnels: their list (none: no Tunnels section), the filter's rows for them (the
    // zones' field's text, a cache of its own), the tunnel whose screen is open (none: the
    // account's screen) and what opening one (or, with none, going back) asks for.
    ui::ListState* tunnels = nullptr;
    ListFilter* tunnelFilter = nullptr;
    std::string_view openTunnel;
    std::function<void(std::string)> showTunnel;
    // Whether a tunnel is watched, by its id, and the menu's "Watch" / "Stop watching".
    std::function<bool(std::string_view)> watched;
    std::function<void(const cfTunnel&)> toggleWatch;
    historyPanel tunnelHistory;  // the open tunnel's own runs
};

// "token from the keyring", "token from cloudflare.env", "token from CLOUDFLARE_API_TOKEN".
std::string cfTokenSourceLine(std::string_view source);

// The Cloudflare screen over one snapshot and its verdict (the card's: the header's badge
// and the footer's period): who the token belongs to, the zones (filtered, each copying its
// name, with a menu), the platform's status, the Workers count and the data's age; the
// not-configured and failed bodies instead where they apply. `zones` keeps the list's
// scroll position.
ScreenAction cloudflareScreen(ui::Ctx& c, const ui::Theme& t,
                              const std::shared_ptr<const cfSnapshot>& snap, const verdict& judged,
                              ui::ListState& zones, const Time& since,
                              const ZoneScreen& extras = {});

void zoneBadge(ui::Ctx& c, const cfZone& z);
// Plan · account (when zones span accounts) · type (unless "full").
std::string zoneMetaLine(bool showAccount, const cfZone& z);
std::string formatCFPlatform(std::string_view indicator, std::string_view description);
// "zones every 135 s for 200 pages" for an account listed less often than it is polled
// (and " · tunnels every 135 s for 45 tunnels" for more tunnels than a poll reads),
// "rate limited · next try 14:05" while the API asks to wait, else "".
std::string zonePacingLine(const cfSnapshot& s);
// The tunnel's status badge: its word in its tone's colours.
void tunnelBadge(ui::Ctx& c, const cfTunnel& t);
// True once two different non-empty account names have been seen.
bool cfMultiAccount(const std::vector<cfZone>& zones);

}  // namespace meshdeck
