/*
 * Turns a snapshot into the tone, word and short texts that stand for it, without changing it or
 * fetching anything. Missing credentials are tested first in both the tone and the summary, then a
 * failed reading, so the two agree on which state wins. The weekly helpers work on two plain
 * counts and take an absent or zero earlier week as no basis for a comparison.
 */
#include "umami/card.h"

#include <cmath>
#include <cstdlib>

namespace meshdeck {

bool umFailed(const umamiSnapshot& s) {
    // With several websites an error text alone fails the reading; with one, views counted today
    // outweigh it.
    if (s.Several) return !s.Err.empty();
    return !s.Err.empty() && s.Today.Pageviews == 0;
}

const umamiSiteReading* umFailingSite(const umamiSnapshot& s) {
    // The result points into the snapshot, so it must not outlive it or a change to its Sites.
    for (const umamiSiteReading& r : s.Sites)
        if (!r.Err.empty()) return &r;
    return nullptr;
}

std::string siteName(const umamiSiteReading& r) {
    return !r.Domain.empty() ? r.Domain : !r.Name.empty() ? r.Name : r.ID;
}

std::string weekChangeText(std::int64_t week, std::optional<std::int64_t> before) {
    if (!before || *before <= 0) return "";
    const double change = (static_cast<double>(week) - static_cast<double>(*before)) /
                          static_cast<double>(*before) * 100;
    // Figures up to the largest count make changes past what a long holds: said as a floor.
    constexpr double kMostSaid = 999'999;
    if (change > kMostSaid) return "+999999 % or more vs the week before";
    // 91 against 100 gives −9; 1004 against 1000 gives 0.4, which rounds to 0 and carries no sign.
    const long rounded = std::lround(change);  // at least −100: a week has no negative views
    const std::string sign = rounded > 0 ? "+" : rounded < 0 ? "−" : "";
    return sign + std::to_string(std::labs(rounded)) + " % vs the week before";
}

bool weekFellSharply(std::int64_t week, std::optional<std::int64_t> before) {
    // The limit itself is not sharp: against 100, a week of 80 is false and 79 is true.
    return before && *before > 0 && static_cast<double>(week) < 0.8 * static_cast<double>(*before);
}

healthTone umHealth(const umamiSnapshot& s) {
    if (s.MissingAuth) return toneWarn;
    if (umFailed(s)) return toneBad;
    if (s.FetchedAt.isZero()) return toneNeutral;  // nothing has been read yet
    if (umFailingSite(s)) return toneWarn;  // one website's own calls failed
    return toneOK;
}

std::string umHealthWord(const umamiSnapshot& s) {
    return verdictWord(s.MissingAuth, umFailed(s));
}

std::string umSummary(const umamiSnapshot& s) {
    if (s.MissingAuth) return "需要账号";
    if (umFailed(s)) return s.Err;
    return "Today " + std::to_string(s.Today.Pageviews) + " views · " + std::to_string(s.Active) +
           " active";
}

std::string umSub(const umamiSnapshot& s) {
    if (s.MissingAuth) return "~/.config/meshdeck/umami.env";
    if (s.Several)
        return std::to_string(s.Sites.size()) + (s.Sites.size() == 1 ? " website" : " websites") +
               " · 7d " + std::to_string(s.Last7d.Pageviews);
    return (s.WebsiteName.empty() ? std::string(kDefaultWebsiteName) : s.WebsiteName) + " · 7d " +
           std::to_string(s.Last7d.Pageviews);
}


}  // namespace meshdeck
