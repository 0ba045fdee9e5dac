#pragma once

#include <memory>
#include <mutex>

#include "history/recorder.h"
#include "verdict/expiry.h"

namespace meshdeck {

// The window keeps the dates it reads now and then, and the zones' tunnel records, in its
// history file, which opens after
// the first frame: until history has started nothing kept is known (the reads wait for
// it) and nothing is written; without a history file, nothing was kept.
class historyKeeper final : public expiryKeeper {
  public:
    // History has started, in `recorder` (none: it is off for this run).
    void attach(std::shared_ptr<HistoryRecorder> recorder);

    std::optional<std::vector<keptExpiry>> kept(expiryKind kind) override;
    void keep(expiryKind kind, keptExpiry read) override;
    void forget(expiryKind kind, std::vector<std::string> keys) override;
    std::optional<std::vector<keptZoneRecords>> keptRecords() override;
    void keepRecords(keptZoneRecords read) override;
    void forgetRecords(std::vector<std::string> zones) override;

  private:
    // The recorder, and whether history has started at all.
    std::pair<std::shared_ptr<HistoryRecorder>, bool> recorder() const;

    mutable std::mutex mu_;
    std::shared_ptr<HistoryRecorder> recorder_;
    bool started_ = false;
};

}  // namespace meshdeck
