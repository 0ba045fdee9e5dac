/*
 * Passes kept expiry dates and zone records through to a recorder that arrives later, by attach.
 * Each call takes a snapshot of the recorder under the lock and then works on it unlocked.
 */
#include "shell/history_keeper.h"

namespace meshdeck {

void historyKeeper::attach(std::shared_ptr<HistoryRecorder> recorder) {
    // Both fields change under one lock, so no reader sees history started with its recorder still
    // missing.
    std::lock_guard lock(mu_);
    recorder_ = std::move(recorder);
    started_ = true;
}

std::pair<std::shared_ptr<HistoryRecorder>, bool> historyKeeper::recorder() const {
    std::lock_guard lock(mu_);
    // The copied pointer keeps the recorder alive for the caller after the lock is released.
    return {recorder_, started_};
}

std::optional<std::vector<keptExpiry>> historyKeeper::kept(expiryKind kind) {
    auto [r, started] = recorder();
    // nullopt means not known yet; an empty list means history started and holds nothing.
    if (!started) return std::nullopt;
    return r ? r->kept(kind) : std::vector<keptExpiry>{};
}

void historyKeeper::keep(expiryKind kind, keptExpiry read) {
    // Without a recorder the reading is dropped, not queued.
    if (auto r = recorder().first) r->keep(kind, std::move(read));
}

void historyKeeper::forget(expiryKind kind, std::vector<std::string> keys) {
    if (auto r = recorder().first) r->forget(kind, std::move(keys));
}

std::optional<std::vector<keptZoneRecords>> historyKeeper::keptRecords() {
    auto [r, started] = recorder();
    if (!started) return std::nullopt;
    return r ? r->keptRecords() : std::vector<keptZoneRecords>{};
}

void historyKeeper::keepRecords(keptZoneRecords read) {
    if (auto r = recorder().first) r->keepRecords(std::move(read));
}

void historyKeeper::forgetRecords(std::vector<std::string> zones) {
    if (auto r = recorder().first) r->forgetRecords(std::move(zones));
}

}  // namespace meshdeck
