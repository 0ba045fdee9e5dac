#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "views/health.h"

namespace meshdeck {

// What a service's card says, as far as telling the operator about changes goes.
struct serviceStatus {
    healthTone tone = toneNeutral;
    std::string label;      // "× Error"
    std::string summary;    // the card's one-line summary
    std::string staleLine;  // "stale · updated 14:03:27" while stale, else empty
};

// A desktop notification: "Cloudflare: × Error" over the card's summary (or the staleness
// line), critical for the failed tone.
struct notice {
    std::string summary, body;
    bool critical = false;
};

// The notice owed when a service's card changes from `before` to `after`: a new tone, or
// turning stale or fresh again. None for the first snapshot (`before` absent) or when
// nothing of that changed.
std::optional<notice> noticeFor(std::string_view service,
                                const std::optional<serviceStatus>& before,
                                const serviceStatus& after);

}  // namespace meshdeck
