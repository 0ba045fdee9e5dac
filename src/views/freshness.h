#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace meshdeck {

// How often each service is polled.
inline constexpr std::chrono::seconds kTSPeriod{5}, kCFPeriod{45}, kUmamiPeriod{60};
// The longest one exchange may take.
inline constexpr std::chrono::seconds kRequestLimit{20};

// A snapshot is stale once it is older than three polling periods and one request limit
// (5 s: 35 s; 45 s: 155 s; 60 s: 200 s). A service with no snapshot yet is not stale.
Time staleAt(const Time& fetchedAt, std::chrono::seconds period);
bool isStale(const Time& fetchedAt, std::chrono::seconds period, const Time& now);

// "updated 14:03:27" in the display zone, "stale · updated 14:03:27" once stale, and
// nothing while no snapshot has arrived.
std::string freshnessText(const Time& fetchedAt, std::chrono::seconds period, const Time& now);

// The earliest staleness deadline after `now` among the given snapshots, for the one
// timer that wakes the window; nullopt when none is coming.
std::optional<Time> nextStaleDeadline(
    std::initializer_list<std::pair<Time, std::chrono::seconds>> snapshots, const Time& now);

}  // namespace meshdeck
