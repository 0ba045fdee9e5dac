/*
 * Reduces a service's snapshot to one reading: the card's tone and words, a detail line and, when
 * hasFigures allows it, two named counts. The readingOf overloads share fromCard for the words and
 * then fill in their own figures.
 */
#include "headless/readings.h"

#include <algorithm>
#include <cctype>

#include "cloudflare/card.h"
#include "platform/text.h"
#include "tailscale/card.h"
#include "umami/card.h"

namespace meshdeck::headless {
namespace {

// The card's words and the detail line, from the card's own rules at this instant.
template <class Snapshot>
serviceReading fromCard(Service service, const Snapshot& s, const std::string& sub) {
    const serviceStatus card = statusOf(s, now());
    // An error takes the place of the sub-line, clipped; the figures start empty and the caller
    // adds them.
    return {service, card.tone, card.label, card.summary, s.Err.empty() ? sub : clipError(s.Err),
            {}};
}

}  // namespace

bool hasFigures(const statusSnapshot& s) {
    return !s.FetchedAt.isZero() && !s.MissingCLI && s.Err.empty();
}
bool hasFigures(const cfSnapshot& s) {
    return !s.FetchedAt.isZero() && !s.MissingToken && s.Err.empty();
}
// An error does not rule figures out here: with 120 page views today they are still reported, with
// 0 they are not. Without an error, 0 is reported as a real count.
bool hasFigures(const umamiSnapshot& s) {  // as the screen shows its figures
    return !s.FetchedAt.isZero() && !s.MissingAuth && (s.Err.empty() || s.Today.Pageviews != 0);
}

serviceReading readingOf(const statusSnapshot& s) {
    serviceReading r = fromCard(Service::tailscale, s, tsSub(s));
    if (hasFigures(s)) {
        const auto online = std::count_if(s.Peers.begin(), s.Peers.end(),
                                          [](const peerInfo& p) { return p.Online; });
        r.figures = {{"peers_online", online}, {"peers", std::int64_t(s.Peers.size())}};
    }
    return r;
}

serviceReading readingOf(const cfSnapshot& s) {
    serviceReading r = fromCard(Service::cloudflare, s, cfSub(s));
    if (hasFigures(s)) {
        // A paused zone is not counted even when its status is "active": of three active zones
        // with one paused, zones_active is 2.
        const auto active = std::count_if(s.Zones.begin(), s.Zones.end(), [](const cfZone& z) {
            return !z.Paused && z.Status == "active";
        });
        r.figures = {{"zones_active", active}, {"workers", s.WorkerCount}};
    }
    return r;
}

serviceReading readingOf(const umamiSnapshot& s) {
    serviceReading r = fromCard(Service::umami, s, umSub(s));
    if (hasFigures(s))
        r.figures = {{"pageviews_today", s.Today.Pageviews}, {"active_visitors", s.Active}};
    return r;
}

// Needs no snapshot: the tone is fixed to toneBad, `why` becomes the detail as given, and no
// figures are set.
serviceReading noAnswer(Service service, std::string why) {
    return {service, toneBad, withHealthMark(toneBad, "Error"), "no answer", std::move(why), {}};
}

}  // namespace meshdeck::headless
