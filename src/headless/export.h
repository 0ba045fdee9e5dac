#pragma once

// `meshdeck --history`: the runs of equal verdicts the window kept, over a period, as CSV
// (a header row first) or JSON on standard output; the file is read while a window may be
// writing it, and nothing is written.

#include <string>
#include <vector>

#include "history/runs.h"
#include "platform/result.h"
#include "verdict/service.h"

namespace meshdeck::headless {

struct historyOptions {
    Millis since = kDayMs;          // how far back
    std::vector<Service> services;  // in card order; all three when none is named
    bool json = false;
};
// The arguments after "--history".
Result<historyOptions> parseHistoryArgs(const std::vector<std::string>& args);

// One run as exported: its service, and the time it stands for (to the next run's first
// reading when that follows within the join, else to its own last).
struct exportedRun {
    Service service = Service::tailscale;
    historyRun run;
    Millis end = 0;
};
// The runs, as CSV with a header row or as a JSON array; times in ISO 8601 with the display
// zone's offset, seconds with milliseconds.
std::string formatRunsCSV(const std::vector<exportedRun>& runs);
std::string formatRunsJSON(const std::vector<exportedRun>& runs);

// Runs the mode over the history file at `path`: status 0; 1 when the file is missing or
// cannot be read (said on standard error); 2 for bad arguments.
int runHistoryExport(const std::vector<std::string>& args, const std::string& path);

}  // namespace meshdeck::headless
