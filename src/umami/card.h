#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "umami/snapshot.h"
#include "verdict/alerts.h"
#include "views/health.h"

namespace meshdeck {

// How often Umami is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kUmamiPeriod{60};

// The card's rules: tone, word, label, summary and sub-line; the screen's badge agrees.
healthTone umHealth(const umamiSnapshot& s);
std::string umHealthWord(const umamiSnapshot& s);
std::string umHealthLabel(const umamiSnapshot& s);
std::string umSummary(const umamiSnapshot& s);
std::string umSub(const umamiSnapshot& s);

// The card's status at `now`; `since` is the program's start.
serviceStatus statusOf(const umamiSnapshot& s, const Time& now, const Time& since = {});

}  // namespace meshdeck
