#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "umami/snapshot.h"
#include "verdict/alerts.h"
#include "verdict/tone.h"

namespace meshdeck {

// How often Umami is polled; the screen's "auto" line says so.
inline constexpr std::chrono::seconds kUmamiPeriod{60};

// The card's rules: tone, word, label, summary and sub-line; the screen's badge agrees.
healthTone umHealth(const umamiSnapshot& s);
std::string umHealthWord(const umamiSnapshot& s);
std::string umHealthLabel(const umamiSnapshot& s);
std::string umSummary(const umamiSnapshot& s);
std::string umSub(const umamiSnapshot& s);
// A reading that failed: an error and no page views today to show.
bool umFailed(const umamiSnapshot& s);


}  // namespace meshdeck
