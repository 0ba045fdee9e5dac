#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace meshdeck {

// The longest one exchange may take.
inline constexpr std::chrono::seconds kRequestLimit{20};

inline constexpr const char* kNoAnswerYet = "stale · no answer yet";
// A streamed service's last line while its stream is connected, where "auto 5s" stood.
inline constexpr std::string_view kLiveText = "live";

// "auto 5s": how often a screen's service is polled, as its last line says.
std::string autoRefreshText(std::chrono::seconds period);

// A snapshot is stale once it is older than three polling periods and one request limit
// (5 s: 35 s; 45 s: 155 s; 60 s: 200 s). A service with no snapshot yet counts from
// `since`, the program's start: one whose first answer never comes turns stale too. With
// a zero `since` it stays fresh.
Time staleAt(const Time& fetchedAt, std::chrono::seconds period);
bool isStale(const Time& fetchedAt, std::chrono::seconds period, const Time& now,
             const Time& since = {});

// "updated 14:03:27" in the display zone, "stale · updated 14:03:27" once stale; with no
// snapshot yet nothing, or "stale · no answer yet" once that is stale.
std::string freshnessText(const Time& fetchedAt, std::chrono::seconds period, const Time& now,
                          const Time& since = {});

// The earliest staleness deadline after `now` among the given snapshots, for the one
// timer that wakes the window; nullopt when none is coming.
std::optional<Time> nextStaleDeadline(
    const std::vector<std::pair<Time, std::chrono::seconds>>& snapshots, const Time& now,
    const Time& since = {});

// The same of a judged reading: one from a connected stream is never stale.
struct verdict;
bool isStale(const verdict& v, const Time& now, const Time& since = {});
std::string freshnessText(const verdict& v, const Time& now, const Time& since = {});

}  // namespace meshdeck
