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

// The card's rules: tone, word, summary and sub-line. The verdict (judgeUmami) joins them,
// and the card and the screen's header both show it.
healthTone umHealth(const umamiSnapshot& s);
std::string umHealthWord(const umamiSnapshot& s);
std::string umSummary(const umamiSnapshot& s);
std::string umSub(const umamiSnapshot& s);
// A reading that failed: an error and no page views today to show (of several websites:
// the API failed, not one website answered).
bool umFailed(const umamiSnapshot& s);
// Of several websites, the first whose own calls failed; none when none did.
const umamiSiteReading* umFailingSite(const umamiSnapshot& s);
// A website as a label or a line names it: its domain, else its name, else its id.
std::string siteName(const umamiSiteReading& r);
// "−9 % vs the week before", "+16 % vs the week before"; empty without the week before's
// figures (or with none then).
std::string weekChangeText(std::int64_t week, std::optional<std::int64_t> before);
// Whether the week fell by more than a fifth from the one before.
bool weekFellSharply(std::int64_t week, std::optional<std::int64_t> before);


}  // namespace meshdeck
