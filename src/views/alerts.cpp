/*
 * Reduces each service's snapshot to a comparable status of tone, label, summary and staleness
 * line, then works on those statuses alone: two in succession yield a notice, and the set of cards
 * yields the window's tone and a text digest. Nothing is kept between calls, so the caller holds
 * the earlier status that noticeFor compares against.
 */
#include "views/alerts.h"

#include "platform/text.h"
#include "views/freshness.h"

namespace meshdeck {

namespace {

// One template serves the three snapshot types, and the only member it reads itself is FetchedAt;
// an empty staleness line marks the status as fresh.
template <class Snapshot>
serviceStatus statusFrom(const Snapshot& s, healthTone tone, std::string label, std::string summary,
                         std::chrono::seconds period, const Time& now, const Time& since) {
    return serviceStatus{tone, std::move(label), std::move(summary),
                         isStale(s.FetchedAt, period, now, since)
                             ? freshnessText(s.FetchedAt, period, now, since)
                             : std::string()};
}

}  // namespace

serviceStatus statusOf(const statusSnapshot& s, const Time& now, const Time& since) {
    return statusFrom(s, tsHealth(s), tsHealthLabel(s), tsSummary(s), kTSPeriod, now, since);
}
serviceStatus statusOf(const cfSnapshot& s, const Time& now, const Time& since) {
    return statusFrom(s, cfHealth(s), cfHealthLabel(s), cfSummary(s), kCFPeriod, now, since);
}
serviceStatus statusOf(const umamiSnapshot& s, const Time& now, const Time& since) {
    return statusFrom(s, umHealth(s), umHealthLabel(s), umSummary(s), kUmamiPeriod, now, since);
}

std::optional<notice> noticeFor(std::string_view service,
                                const std::optional<serviceStatus>& before,
                                const serviceStatus& after) {
    if (!before) return std::nullopt;
    bool toneChanged = before->tone != after.tone;
    // Only whether the line is empty counts: the clock time in it may differ without a notice
    // being owed.
    bool staleChanged = before->staleLine.empty() != after.staleLine.empty();
    if (!toneChanged && !staleChanged) return std::nullopt;
    // The staleness line is the body only when staleness alone changed; with a new tone, or on
    // turning fresh again, the summary is.
    std::string body = !after.staleLine.empty() && !toneChanged ? after.staleLine : after.summary;
    return notice{std::string(service) + ": " + after.label, std::move(body),
                  after.tone == toneBad};
}

healthTone worstTone(const cardStatuses& cards) {
    // The enum's own values can't be compared for this: neutral is 3, above failed at 2.
    auto rank = [](healthTone t) {
        switch (t) {
            case toneBad:
                return 3;
            case toneWarn:
                return 2;
            case toneOK:
                return 1;
            default:
                return 0;
        }
    };
    healthTone worst = toneNeutral;
    for (const auto& card : cards)
        if (rank(card.tone) > rank(worst)) worst = card.tone;
    return worst;
}

std::string cardsDigest(const cardStatuses& cards) {
    std::string out;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (i) out += '\n';
        // A summary may carry a server's error text: each card's line stays short.
        out += clipChars(
            std::string(kServiceNames[i]) + ": " + cards[i].label + " — " + cards[i].summary,
            kMaxDigestLine);
        // Added after the cut, so a long summary can't push it out.
        if (!cards[i].staleLine.empty()) out += "\n" + cards[i].staleLine;
    }
    return out;
}

}  // namespace meshdeck
