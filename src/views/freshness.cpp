/*
 * Derives staleness from a reading's time and its polling period; one deadline stands behind the
 * flag, the text and the wake-up time, so the three agree.
 */
#include "views/freshness.h"

namespace meshdeck {

Time staleAt(const Time& fetchedAt, std::chrono::seconds period) {
    return addDuration(fetchedAt, 3 * period + kRequestLimit);
}

// Strictly past the deadline: a 5 s service read exactly 35 s ago is still fresh.
bool isStale(const Time& fetchedAt, std::chrono::seconds period, const Time& now) {
    return !fetchedAt.isZero() && elapsed(staleAt(fetchedAt, period), now).count() > 0;
}

std::string freshnessText(const Time& fetchedAt, std::chrono::seconds period, const Time& now) {
    if (fetchedAt.isZero()) return "";
    // "2024-11-02T14:03:27+08:00": the time of day in the display zone.
    std::string clock = formatRFC3339(inZone(fetchedAt, shanghai())).substr(11, 8);
    return (isStale(fetchedAt, period, now) ? "stale · updated " : "updated ") + clock;
}

std::optional<Time> nextStaleDeadline(
    std::initializer_list<std::pair<Time, std::chrono::seconds>> snapshots, const Time& now) {
    std::optional<Time> next;
    for (const auto& [fetchedAt, period] : snapshots) {
        if (fetchedAt.isZero() || isStale(fetchedAt, period, now)) continue;
        Time at = staleAt(fetchedAt, period);
        // The elapsed time is positive when `at` comes before `next`, so the earliest is kept.
        if (!next || elapsed(at, *next).count() > 0) next = at;
    }
    return next;
}

}  // namespace meshdeck
