/*
 * Reads the kept expiries and tunnel records from the history file, opened anew at each call; no
 * path or no store gives an empty list, not nullopt.
 */
#include "headless/stored_dates.h"

#include "history/store.h"

namespace meshdeck::headless {

std::optional<std::vector<keptExpiry>> storedDates::kept(expiryKind kind) {
    std::vector<keptExpiry> out;
    if (path_.empty()) return out;
    auto opened = HistoryStore::openToRead(path_);
    sqliteError err;
    // A read that fails partway leaves no half-filled list behind.
    if (opened.store && !opened.store->keptExpiries(kind, out, err)) out.clear();
    return out;
}

std::optional<std::vector<keptZoneRecords>> storedDates::keptRecords() {
    std::vector<keptZoneRecords> out;
    if (path_.empty()) return out;
    auto opened = HistoryStore::openToRead(path_);
    sqliteError err;
    if (opened.store && !opened.store->keptTunnelRecords(out, err)) out.clear();
    return out;
}

}  // namespace meshdeck::headless
