#pragma once

#include <string>

#include "verdict/expiry.h"

namespace meshdeck::headless {

// The dates and the zones' tunnel records the window kept in its history file, read as they
// are when first asked for and never written: the headless modes write no file. A missing
// or unreadable file kept nothing.
class storedDates final : public expiryKeeper {
  public:
    explicit storedDates(std::string historyPath) : path_(std::move(historyPath)) {}

    std::optional<std::vector<keptExpiry>> kept(expiryKind kind) override;
    void keep(expiryKind, keptExpiry) override {}
    void forget(expiryKind, std::vector<std::string>) override {}
    std::optional<std::vector<keptZoneRecords>> keptRecords() override;

  private:
    std::string path_;
};

}  // namespace meshdeck::headless
