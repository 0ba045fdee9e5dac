#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "verdict/tone.h"

namespace meshdeck {

// Instants in history are Unix milliseconds.
using Millis = std::int64_t;

inline constexpr std::size_t kReasonLimit = 300;  // bytes of a run's reason kept
inline constexpr std::size_t kLabelLimit = 100;   // and of its label
// Two readings further apart than this leave a gap between them: nothing was recorded
// there (the program was not running).
inline constexpr Millis kHistoryJoinMs = 10 * 60 * 1000;
inline constexpr int kStripBuckets = 48;
inline constexpr Millis kBucketMs = 30 * 60 * 1000;
inline constexpr Millis kDayMs = 24 * 60 * 60 * 1000;
inline constexpr std::size_t kIncidentsShown = 5;

// What one stored snapshot showed of its service, and how long its fetch took.
struct observation {
    int service = 0;  // the card's index: Tailscale, Cloudflare, Umami
    healthTone tone = toneNeutral;
    std::string label;   // "× Error"
    std::string reason;  // the card's summary, cut to kReasonLimit bytes
    Millis at = 0;
    Millis tookMs = 0;
};

// A run of equal verdicts (the same tone and label) of one service.
struct historyRun {
    std::int64_t id = 0;  // its row in the store; 0 before it is stored
    int service = 0;
    healthTone tone = toneNeutral;
    std::string label, reason;
    Millis first = 0, last = 0;
    std::int64_t polls = 0;
};

// Whether `o` extends the open run (the same tone and label), and the run `o` opens.
bool extendsRun(const historyRun& open, const observation& o);
historyRun runFrom(const observation& o);
// The reason cut to kReasonLimit bytes, the label to kLabelLimit, without splitting a
// character.
std::string cutReason(std::string_view reason);
std::string cutLabel(std::string_view label);

// The time a run stands for: from its first reading to the next run's first when that
// follows within kHistoryJoinMs, else to its own last reading.
Millis coverEnd(const historyRun& run, const historyRun* next);

// One half hour of the strip: the worst tone recorded in it (none: nothing recorded)
// and how long each verdict lasted in it, in order of first appearance.
struct stripBucket {
    std::optional<healthTone> worst;
    struct seen {
        healthTone tone;
        std::string label;
        Millis ms;
    };
    std::vector<seen> verdicts;
};

// A failed or attention run as the incident list shows it.
struct incident {
    healthTone tone = toneBad;
    std::string label, reason;
    Millis first = 0, end = 0;
    bool open = false;  // the service is still in it
};

// What the window shows of one service's history.
struct serviceHistory {
    Millis stripStart = 0;  // the oldest bucket's start; the newest holds `now`
    std::array<stripBucket, kStripBuckets> buckets;
    std::optional<double> share24h, share30d;  // healthy share of the recorded time
    int incidents24h = 0;                      // incidents overlapping the last 24 hours
    std::vector<incident> incidents;           // the last kIncidentsShown, newest first
};

// The summary at `now` of one service's runs (oldest first; those of the last 30 days
// suffice) and its last incidents (newest first, any age). Time with nothing known
// (the neutral tone) counts as not recorded.
serviceHistory summarise(const std::vector<historyRun>& runs,
                         const std::vector<incident>& incidents, Millis now);

// The incident a failed or attention run makes; `next` is the run after it, if any.
incident incidentOf(const historyRun& run, const historyRun* next);

}  // namespace meshdeck
