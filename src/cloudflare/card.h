#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cloudflare/snapshot.h"
#include "verdict/alerts.h"
#include "views/health.h"

namespace meshdeck {

// How often Cloudflare is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kCFPeriod{45};

// The card's rules: tone, word, label, summary and sub-line; the screen's badge agrees.
healthTone cfHealth(const cfSnapshot& s);
std::string cfHealthWord(const cfSnapshot& s);
std::string cfHealthLabel(const cfSnapshot& s);
std::string cfSummary(const cfSnapshot& s);
std::string cfSub(const cfSnapshot& s);

// The card's status at `now`; `since` is the program's start.
serviceStatus statusOf(const cfSnapshot& s, const Time& now, const Time& since = {});

}  // namespace meshdeck
