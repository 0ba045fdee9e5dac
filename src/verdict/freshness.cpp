/*
 * Turns a snapshot's time and its polling period into a staleness deadline, and from that the
 * stale flag, the text shown and the next moment a timer is needed. The deadline is computed only
 * in staleAt, so flag, text and timer cannot disagree about it. The overloads taking a verdict
 * answer for a live one themselves and pass the rest on to the timed ones.
 */
#include "verdict/freshness.h"

#include "verdict/verdict.h"

namespace meshdeck {

Time staleAt(const Time& fetchedAt, std::chrono::seconds period) {
    return addDuration(fetchedAt, 3 * period + kRequestLimit);
}

std::string autoRefreshText(std::chrono::seconds period) {
    return "auto " + std::to_string(period.count()) + "s";
}

namespace {

// Where a service's age is counted from: its snapshot, or the start while it has none.
const Time& ageFrom(const Time& fetchedAt, const Time& since) {
    return fetchedAt.isZero() ? since : fetchedAt;
}

}  // namespace

bool isStale(const Time& fetchedAt, std::chrono::seconds period, const Time& now,
             const Time& since) {
    const Time& from = ageFrom(fetchedAt, since);
    // The comparison is strict: with a 5 s period, a snapshot fetched at 12:00:00 is still fresh
    // at 12:00:35 and stale only past it.
    return !from.isZero() && elapsed(staleAt(from, period), now).count() > 0;
}

std::string freshnessText(const Time& fetchedAt, std::chrono::seconds period, const Time& now,
                          const Time& since) {
    if (fetchedAt.isZero()) return isStale(fetchedAt, period, now, since) ? kNoAnswerYet : "";
    return (isStale(fetchedAt, period, now) ? "stale · updated " : "updated ") +
           displayClock(fetchedAt);
}

bool isStale(const verdict& v, const Time& now, const Time& since) {
    return !v.live && isStale(v.fetchedAt, v.period, now, since);
}

std::string freshnessText(const verdict& v, const Time& now, const Time& since) {
    if (v.live) return v.fetchedAt.isZero() ? "" : "updated " + displayClock(v.fetchedAt);
    return freshnessText(v.fetchedAt, v.period, now, since);
}

std::optional<Time> nextStaleDeadline(
    const std::vector<std::pair<Time, std::chrono::seconds>>& snapshots, const Time& now,
    const Time& since) {
    std::optional<Time> next;
    for (const auto& [fetchedAt, period] : snapshots) {
        const Time& from = ageFrom(fetchedAt, since);
        // A deadline already passed must be skipped, or it would stay the earliest and hide the
        // ones still coming.
        if (from.isZero() || isStale(from, period, now)) continue;
        Time at = staleAt(from, period);
        if (!next || elapsed(at, *next).count() > 0) next = at;
    }
    return next;
}

}  // namespace meshdeck
