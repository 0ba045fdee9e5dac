#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "verdict/service.h"
#include "verdict/tone.h"

namespace meshdeck {

// What a service's card says, as far as telling the operator about changes goes.
struct serviceStatus {
    healthTone tone = toneNeutral;
    std::string label;      // "× Error"
    std::string summary;    // the card's one-line summary
    std::string staleLine;  // "stale · updated 14:03:27" while stale, else empty

    bool operator==(const serviceStatus&) const = default;
};
// One per service, in card order (indexOf).
using cardStatuses = std::array<serviceStatus, 3>;

// A card's status from its own rules' tone, label and summary, with the staleness line of
// a snapshot fetched at `fetchedAt` (zero: none yet, counted from `since`, the program's
// start). Each service's statusOf is this over its card rules.
serviceStatus cardStatus(healthTone tone, std::string label, std::string summary,
                         const Time& fetchedAt, std::chrono::seconds period, const Time& now,
                         const Time& since);

// The status of the card a verdict makes, at `now` (`since`: the program's start).
struct verdict;
serviceStatus statusOf(const verdict& v, const Time& now, const Time& since = {});

// A desktop notification: "Cloudflare: × Error" over the card's summary (or the staleness
// line), critical for the failed tone.
struct notice {
    std::string summary, body;
    bool critical = false;
};

// The notice owed when a service's card changes from `before` to `after`: a new tone, or
// turning stale or fresh again. None for the first snapshot (`before` absent) or when
// nothing of that changed.
std::optional<notice> noticeFor(Service service, const std::optional<serviceStatus>& before,
                                const serviceStatus& after);

// A card's present state as a notice, whatever it was before: what resuming notifications
// tells of a card that is not healthy.
notice stateNotice(Service service, const serviceStatus& card);
// While a card stays failed, its notice again: "still failing · since 14:03 (1 h 30 min)",
// the start in the display zone.
notice reminderNotice(Service service, const serviceStatus& card, const Time& since,
                      const Time& now);
inline constexpr std::chrono::minutes kReminderEvery{30};

// "notifications muted until 15:04" (the display zone's clock): the overview's subtitle and
// the tray's tooltip say it while notifications are muted.
std::string mutedLine(const Time& until);

// The tone the whole window shows (its icon, the tray): failed over attention over
// healthy; neutral (nothing known, not configured) only when every card is neutral.
healthTone worstTone(const cardStatuses& cards);

// One line per card, "Tailscale: ✓ Connected — 3 online · 5 peers", with the staleness
// line after it while stale.
// Each card's line is cut to kMaxDigestLine characters.
std::string cardsDigest(const cardStatuses& cards);
inline constexpr std::size_t kMaxDigestLine = 200;

}  // namespace meshdeck
