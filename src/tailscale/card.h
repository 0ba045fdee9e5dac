#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "tailscale/snapshot.h"
#include "verdict/alerts.h"
#include "views/health.h"

namespace meshdeck {

// How often the Tailscale node is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kTSPeriod{5};

// The card's rules: tone, the backend state's word, label, summary and sub-line.
healthTone tsHealth(const statusSnapshot& s);
std::string formatBackendState(std::string_view state);
std::string tsHealthLabel(const statusSnapshot& s);
std::string tsSummary(const statusSnapshot& s);
std::string tsSub(const statusSnapshot& s);
// The badge of the card and the screen: the label, coloured by the backend state alone (a
// running node with warnings keeps the blue).
badgeLook tsBadge(const statusSnapshot& s);

// The card's status at `now`; `since` is the program's start.
serviceStatus statusOf(const statusSnapshot& s, const Time& now, const Time& since = {});

}  // namespace meshdeck
