#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cloudflare/snapshot.h"
#include "verdict/alerts.h"
#include "verdict/tone.h"

namespace meshdeck {

// How often Cloudflare is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kCFPeriod{45};

// The card's rules: tone, word, summary and sub-line. The verdict (judgeCloudflare) joins
// them, and the card and the screen's header both show it.
healthTone cfHealth(const cfSnapshot& s);
std::string cfHealthWord(const cfSnapshot& s);
std::string cfSummary(const cfSnapshot& s);
std::string cfSub(const cfSnapshot& s);
// A tunnel's own tone: "down" fails, "degraded" or a connection pending reconnect needs
// attention, "healthy" is fine; "inactive" (and any other word) is neutral, not counted.
healthTone cfTunnelTone(const cfTunnel& t);
// The tunnels counted (those not inactive), and the worst of them: its tone, how many
// share it, the first of those and what it is ("down", "degraded", "reconnecting").
struct cfTunnelsJudged {
    int counted = 0;
    healthTone tone = toneNeutral;
    int worst = 0;
    const cfTunnel* first = nullptr;
    std::string what;
};
cfTunnelsJudged judgeTunnels(const cfSnapshot& s);
// A reading that failed: an error and no zones to show.
bool cfFailed(const cfSnapshot& s);
// The zones that are active and not paused.
int activeZones(const cfSnapshot& s);


}  // namespace meshdeck
