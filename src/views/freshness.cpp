#include "views/freshness.h"

#include <cstdio>

namespace meshdeck {

Time staleAt(const Time& fetchedAt, std::chrono::seconds period) {
    return addDuration(fetchedAt, 3 * period + kRequestLimit);
}

bool isStale(const Time& fetchedAt, std::chrono::seconds period, const Time& now) {
    return !fetchedAt.isZero() && elapsed(staleAt(fetchedAt, period), now).count() > 0;
}

std::string freshnessText(const Time& fetchedAt, std::chrono::seconds period, const Time& now) {
    if (fetchedAt.isZero()) return "";
    Time local = inZone(fetchedAt, shanghai());
    auto secondsOfDay = (local.utc.time_since_epoch().count() + local.offset) % 86400;
    if (secondsOfDay < 0) secondsOfDay += 86400;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", static_cast<int>(secondsOfDay / 3600),
                  static_cast<int>(secondsOfDay / 60 % 60), static_cast<int>(secondsOfDay % 60));
    return (isStale(fetchedAt, period, now) ? "stale · updated " : "updated ") + std::string(clock);
}

std::optional<Time> nextStaleDeadline(
    std::initializer_list<std::pair<Time, std::chrono::seconds>> snapshots, const Time& now) {
    std::optional<Time> next;
    for (const auto& [fetchedAt, period] : snapshots) {
        if (fetchedAt.isZero() || isStale(fetchedAt, period, now)) continue;
        Time at = staleAt(fetchedAt, period);
        if (!next || elapsed(at, *next).count() > 0) next = at;
    }
    return next;
}

}  // namespace meshdeck
