#include "umami/record.h"

#include "platform/text.h"
#include "umami/card.h"

namespace meshdeck {

namespace {

umamiSnapshot failed(const Time& at, std::string err) {
    umamiSnapshot s;
    s.FetchedAt = at;
    s.Err = std::move(err);
    return s;
}

}  // namespace

verdict judgeUmami(const umamiSnapshot& s) {
    verdict v =
        cardVerdict(umHealth(s), umHealthWord(s), umSummary(s), umSub(s), s.Err, s.KeyringNote);
    // Figures as the screen shows them: also beside an error, while today's views are known.
    if (s.FetchedAt.isZero() || s.MissingAuth || umFailed(s)) return v;
    v.figures = {{"pageviews_today", s.Today.Pageviews}, {"active_visitors", s.Active}};
    struct Period {
        const char* name;
        const umamiPeriodStats& stats;
    } periods[] = {{"today", s.Today}, {"24h", s.Last24h}, {"7d", s.Last7d}};
    gaugeFamily views{"meshdeck_umami_pageviews",
                      "The website's page views since midnight (today), over 24 hours and over "
                      "7 days.",
                      {}},
        visitors{"meshdeck_umami_visitors", "The website's visitors by period.", {}},
        visits{"meshdeck_umami_visits", "The website's visits by period.", {}};
    for (const auto& p : periods) {
        views.samples.push_back({{{"period", p.name}}, double(p.stats.Pageviews)});
        visitors.samples.push_back({{{"period", p.name}}, double(p.stats.Visitors)});
        visits.samples.push_back({{{"period", p.name}}, double(p.stats.Visits)});
    }
    v.gauges = {
        std::move(views), std::move(visitors), std::move(visits),
        single("meshdeck_umami_active_visitors", "The visitors active now.", double(s.Active))};
    return v;
}

serviceRecord<umamiSnapshot> umamiRecord(std::shared_ptr<const credentialChain> credentials,
                                         std::function<umamiSnapshot()> fetch) {
    if (!fetch) fetch = [credentials] { return fetchUmami(*credentials); };
    return {Service::umami, kUmamiPeriod, std::move(fetch), failed, judgeUmami};
}

}  // namespace meshdeck
