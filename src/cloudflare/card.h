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
// A reading that failed: an error and no zones to show.
bool cfFailed(const cfSnapshot& s);
// The zones that are active and not paused.
int activeZones(const cfSnapshot& s);


}  // namespace meshdeck
