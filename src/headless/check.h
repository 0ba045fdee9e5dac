#pragma once

// `meshdeck --check`: one fetch of each named service, reported in the monitoring-plugins
// format (a status line with performance data, then one line per service) with the exit
// status a plugin gives: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "monitor/registry.h"
#include "platform/result.h"

namespace meshdeck::headless {

inline constexpr std::chrono::seconds kDefaultCheckTimeout{30};
struct checkOptions {
    std::vector<Service> services;  // in card order; all three when none (nor the map) is named
    std::chrono::seconds timeout = kDefaultCheckTimeout;
    bool map = false;  // "map" named: the ways in too
};
// The arguments after "--check".
Result<checkOptions> parseCheckArgs(const std::vector<std::string>& args);

// A service as the headless modes' arguments name it: "tailscale" (or "Tailscale").
std::optional<Service> serviceNamed(std::string_view name);
// The services named (`named` by their place), in card order; all three when none is.
std::vector<Service> namedOrAll(const std::vector<bool>& named);

// One fetch of each of the options' services at once, their verdicts in that order; a
// service with no answer within the timeout is failed ("no answer in 30 s").
std::vector<verdict> fetchAll(const checkOptions& o, monitors& services);

struct checkReport {
    std::string text;  // ends with a line break
    int status = 3;
};
// A part of the report that is no service's (the map's): judged and printed after them.
struct checkPart {
    std::string name;  // "Ways in"
    healthTone tone = toneNeutral;
    std::string line;                  // after the name on the status line
    std::vector<std::string> details;  // its lines, each after "name: "
    std::vector<std::pair<std::string, std::int64_t>> figures;
};
// The plugin's output over the verdicts of the named services, their expiring items
// judged at `now`, and the parts after them.
checkReport formatCheck(const std::vector<verdict>& verdicts, const Time& now = meshdeck::now(),
                        const std::vector<checkPart>& parts = {});

// The verdict for a service whose fetch gave no answer in time.
verdict noAnswer(Service service, std::string why, double seconds);

// Runs the check through the monitors: the fetches in parallel, the whole within the
// timeout (a service with no answer by then counts as failed). Prints the report, or the
// usage on standard error for bad arguments; returns the exit status.
int runCheck(const std::vector<std::string>& args, monitors& services);

}  // namespace meshdeck::headless
