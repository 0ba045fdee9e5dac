#pragma once

// `meshdeck --calendar`: one fetch of each named service, then what of the operator's own
// expires (and the watched peers' keys) as an RFC 5545 calendar on standard output, for a
// calendar to import or subscribe to.

#include <string>
#include <vector>

#include "monitor/registry.h"
#include "verdict/expiry.h"

namespace meshdeck::headless {

// The items as a calendar stamped `now`: one event each at its expiry, with a stable UID
// (the same item keeps it when renewed) and an alarm 7 days before. Lines end in CRLF and
// are folded at 75 octets.
std::string formatCalendar(const std::vector<expiryItem>& items, const Time& now);

// Runs the mode; the peers watched from the window are read from `watchedPath`. Exit
// status 0, or 2 for bad arguments.
int runCalendar(const std::vector<std::string>& args, monitors& services,
                const std::string& watchedPath);

}  // namespace meshdeck::headless
