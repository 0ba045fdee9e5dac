#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tailscale/snapshot.h"
#include "verdict/alerts.h"
#include "verdict/expiry.h"
#include "verdict/tone.h"

namespace meshdeck {

// How often the Tailscale node is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kTSPeriod{5};

// The card's rules: tone, the backend state's word, summary and sub-line. The verdict
// (judgeTailscale) joins them, and the card and the screen's header both show it.
healthTone tsHealth(const statusSnapshot& s);
std::string formatBackendState(std::string_view state);
// Which tone's colours the screen's header badge is drawn in: the backend state's alone (a
// running node with warnings, or with its key expiring, keeps the blue), while its mark and
// word are the verdict's, as on the card.
healthTone tsStateColours(const statusSnapshot& s);
// The card's line, "2 online · 4 peers", with the peers online counted (`onlinePeers`).
std::string tsSummary(const statusSnapshot& s, int online);
// The sub-line: "desk · tailnet", or "desk · key expires in 5 d" while this node's key is
// within 14 days of expiring (at `now`).
std::string tsSub(const statusSnapshot& s, const Time& now = {});
// A key's tone and its words on a screen: failed with "key expired" once passed (or when
// the daemon says so), attention with "key expires in 6 d" within 14 days; healthy with
// the time left before that, and no words for a key that does not expire.
healthTone keyTone(const Time& keyExpiry, bool expired, const Time& now);
std::string keyText(const Time& keyExpiry, bool expired, const Time& now);
// How many peers the reading shows online.
int onlinePeers(const statusSnapshot& s);


}  // namespace meshdeck
