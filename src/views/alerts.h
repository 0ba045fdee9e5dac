#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "views/health.h"

namespace meshdeck {

// The three services in card order: Tailscale, Cloudflare, Umami.
inline constexpr std::array<std::string_view, 3> kServiceNames{"Tailscale", "Cloudflare", "Umami"};

// What a service's card says, as far as telling the operator about changes goes.
struct serviceStatus {
    healthTone tone = toneNeutral;
    std::string label;      // "× Error"
    std::string summary;    // the card's one-line summary
    std::string staleLine;  // "stale · updated 14:03:27" while stale, else empty

    bool operator==(const serviceStatus&) const = default;
};
using cardStatuses = std::array<serviceStatus, 3>;

// Each card's status at `now`, by the card's own rules; `since` is the program's start,
// from which a service with no snapshot yet turns stale.
serviceStatus statusOf(const statusSnapshot& s, const Time& now, const Time& since = {});
serviceStatus statusOf(const cfSnapshot& s, const Time& now, const Time& since = {});
serviceStatus statusOf(const umamiSnapshot& s, const Time& now, const Time& since = {});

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

// The tone the whole window shows (its icon, the tray): failed over attention over
// healthy; neutral (nothing known, not configured) only when every card is neutral.
healthTone worstTone(const cardStatuses& cards);

// One line per card, "Tailscale: ✓ Connected — 3 online · 5 peers", with the staleness
// line after it while stale.
// Each card's line is cut to kMaxDigestLine characters.
std::string cardsDigest(const cardStatuses& cards);
inline constexpr std::size_t kMaxDigestLine = 200;

}  // namespace meshdeck
