#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/state.h"
#include "verdict/alerts.h"
#include "verdict/expiry.h"

namespace meshdeck {

// Tells each expiring item once at each step of its way (30, 7 and 1 days before, and at
// expiry; an item first seen late is told its present step only), remembering what was
// told in a file of the state folder, so that a restart does not tell it again. UI thread
// only.
class expiryNotices {
  public:
    // A file to remember in, written through `writer` (none: for the session only).
    expiryNotices() = default;
    expiryNotices(std::string path, stateWriter* writer)
        : path_(std::move(path)), writer_(writer) {}

    // Reads what earlier sessions told; answers why the file could not be read (then
    // nothing is remembered from it, and it is not written over).
    std::optional<std::string> load();

    // The notices owed at `now` for `items`, each with its item; each is remembered as
    // told, and the file saved when any was.
    std::vector<std::pair<expiryItem, notice>> due(const std::vector<expiryItem>& items,
                                                   const Time& now);

  private:
    void save(const Time& now);

    std::string path_;
    stateWriter* writer_ = nullptr;
    std::optional<std::string> unreadable_;
    std::map<std::string, int> told_;  // an item's key → the step last told
};

// An item's identity across readings and sessions: its service, kind, name and date, so
// that a renewed one (a new date) starts afresh.
std::string expiryKey(const expiryItem& item);

}  // namespace meshdeck
