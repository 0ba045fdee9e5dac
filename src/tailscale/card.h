#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tailscale/snapshot.h"
#include "verdict/alerts.h"
#include "verdict/tone.h"

namespace meshdeck {

// How often the Tailscale node is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kTSPeriod{5};

// The card's rules: tone, the backend state's word, label, summary and sub-line.
healthTone tsHealth(const statusSnapshot& s);
std::string formatBackendState(std::string_view state);
std::string tsHealthLabel(const statusSnapshot& s);
std::string tsSummary(const statusSnapshot& s);
std::string tsSub(const statusSnapshot& s);
// The tone of the backend state alone, which colours the badge (a running node with
// warnings keeps the blue).
healthTone tsStateTone(const statusSnapshot& s);
// How many peers the reading shows online.
int onlinePeers(const statusSnapshot& s);


}  // namespace meshdeck
