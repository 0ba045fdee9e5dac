#pragma once

#include <array>
#include <deque>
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
    std::string reason;  // the verdict's reason, cut to kReasonLimit bytes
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

// The spans a strip shows: the last 24 hours in 48 half hours, 7 days in 56 spans of 3
// hours, 30 days in 60 of 12 hours, 90 days in 90 days; each aligned to the display zone's
// clock (its midnight, its noon), the newest holding the present.
enum class historyRange { day, week, month, quarter };
inline constexpr historyRange kHistoryRanges[] = {historyRange::day, historyRange::week,
                                                  historyRange::month, historyRange::quarter};
struct rangeShape {
    int segments = kStripBuckets;
    Millis segmentMs = kBucketMs;
    const char* label = "24h";           // its toggle, and its line: "24h · 99.3 % up"
    const char* span = "Last 24 hours";  // what a reader hears
};
rangeShape shapeOf(historyRange r);
// The display zone's offset: Asia/Shanghai keeps +8 hours all year.
inline constexpr Millis kDisplayOffsetMs = 8 * 60 * 60 * 1000;
// The oldest segment's start of a range at `now`, aligned to the display zone's clock.
Millis rangeStart(historyRange r, Millis now, Millis offsetMs = kDisplayOffsetMs);

// One segment of a strip: the worst tone recorded in it (none: nothing recorded) and how
// long each verdict lasted in it, in order of first appearance.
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

// An expanded incident list holds at most this many: the export has them all.
inline constexpr std::size_t kIncidentsExpanded = 500;

// What a strip and the lines under it show of one service over one range.
struct serviceHistory {
    historyRange range = historyRange::day;
    Millis stripStart = 0;  // the oldest segment's start; the newest holds `now`
    Millis segmentMs = kBucketMs;
    std::vector<stripBucket> buckets;  // oldest first, one per segment
    // Of the judged time (recorded, and something known): the share not failed ("98.8 %
    // up"), none when nothing was judged; and the share with warnings, within it. With
    // single readings only, the share of them.
    std::optional<double> share;
    double warned = 0;
    int incidentCount = 0;             // incidents overlapping the range
    // The newest kIncidentsShown incidents of the range, newest first; every one (up to
    // kIncidentsExpanded) when expanded.
    std::vector<incident> incidents;
    bool expanded = false;
};

// Folds runs (oldest first; the first may reach back before the range) into the summary
// of a range at `now`, keeping the newest `keep` incidents. Time with nothing known (the
// neutral tone: not configured, say) counts as not recorded: neither judged nor an
// incident. It holds one run at a time beside the summary, so that a range of any length
// is summarised in the memory of its segments.
class rangeFolder {
  public:
    rangeFolder(historyRange range, Millis now, std::size_t keep,
                Millis offsetMs = kDisplayOffsetMs);
    void add(historyRun run);
    serviceHistory finish();

  private:
    void fold(const historyRun& run, const historyRun* next);

    serviceHistory h_;
    Millis now_;
    std::size_t keep_;
    Millis recorded_ = 0, up_ = 0, warned_ = 0;
    // Judged runs of a single reading, which have no time to share: with no judged time,
    // the share is of them.
    int readings_ = 0, readingsUp_ = 0, readingsWarned_ = 0;
    std::optional<historyRun> pending_;
    std::deque<incident> newest_;  // oldest first while folding
};

// The summary at `now` of one service's runs (oldest first).
serviceHistory summarise(const std::vector<historyRun>& runs, Millis now,
                         historyRange range = historyRange::day,
                         std::size_t keep = kIncidentsShown);

// The incident a failed or attention run makes; `next` is the run after it, if any.
incident incidentOf(const historyRun& run, const historyRun* next);

}  // namespace meshdeck
