#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Why: the fetch's error, else the state's own words ("backend state Stopped").
    std::string cause;

    bool operator==(const serviceStatus&) const = default;
};
// One per service, in card order (indexOf).
using cardStatuses = std::vector<serviceStatus>;

// A card's status from its own rules' tone, label, summary and cause, with the staleness
// line of a snapshot fetched at `fetchedAt` (zero: none yet, counted from `since`, the
// program's start). Each service's statusOf is this over its card rules.
serviceStatus cardStatus(healthTone tone, std::string label, std::string summary,
                         const Time& fetchedAt, std::chrono::seconds period, const Time& now,
                         const Time& since, std::string cause = "");

// The status of the card a verdict makes, at `now` (`since`: the program's start).
struct verdict;
serviceStatus statusOf(const verdict& v, const Time& now, const Time& since = {});

// A desktop notification: "Tailscale: × Error" over its cause ("tailscale status gave no
// answer in 20 s"), critical while the card is down.
struct notice {
    std::string summary, body;
    bool critical = false;
};

// A card is down while it is failed or its reading stale: one episode, however its
// readings alternate between the two (a hung tool's failures, each going stale in turn).
bool isDown(const serviceStatus& card);

// The notice owed when a service's card changes from `before` to `after`: going down
// (over the cause, or the staleness line when only stale), coming back up (over the
// summary), or, while up, a new tone (over the cause of attention, the summary of health).
// None for the first snapshot (`before` absent), nor while it stays down. `name`: the
// service's, as its module declares it ("Tailscale").
std::optional<notice> noticeFor(std::string_view name, const std::optional<serviceStatus>& before,
                                const serviceStatus& after);

// A card's present state as a notice, whatever it was before: what resuming notifications
// tells of a card that is not healthy.
notice stateNotice(std::string_view name, const serviceStatus& card);
// While a card stays down, its notice again: "still failing · since 14:03 (1 h 30 min)",
// the start in the display zone.
notice reminderNotice(std::string_view name, const serviceStatus& card, const Time& since,
                      const Time& now);
inline constexpr std::chrono::minutes kReminderEvery{30};

// "notifications muted until 15:04" (the display zone's clock): the overview's subtitle and
// the tray's tooltip say it while notifications are muted.
std::string mutedLine(const Time& until);

// The tone the whole window shows (its icon, the tray): failed over attention over
// healthy; neutral (nothing known, not configured) only when every card is neutral.
healthTone worstTone(const cardStatuses& cards);

// One line per card, "Tailscale: ✓ Connected — 3 online · 5 peers", with the staleness
// line after it while stale; `names` by the cards' places.
// Each card's line is cut to kMaxDigestLine characters.
std::string cardsDigest(const cardStatuses& cards, const std::vector<std::string_view>& names);
inline constexpr std::size_t kMaxDigestLine = 200;

}  // namespace meshdeck
