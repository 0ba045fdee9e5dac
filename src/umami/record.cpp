#include "umami/record.h"

#include <algorithm>

#include "platform/text.h"
#include "umami/card.h"

namespace meshdeck {

namespace {

// The figures keep their defaults; only the time and the error are set.
umamiSnapshot failed(const Time& at, std::string err) {
    umamiSnapshot s;
    s.FetchedAt = at;
    s.Err = std::move(err);
    return s;
}

}  // namespace

namespace {

// Each website's label in the exporter: its domain (names the operator owns), told apart by
// its id when two share one.
std::vector<std::string> siteLabels(const std::vector<umamiSiteReading>& sites) {
    std::vector<std::string> labels;
    for (const umamiSiteReading& r : sites) {
        // The first website keeps the plain name. A second "example.com" whose id starts with
        // 1a2b3c4d becomes "example.com (1a2b3c4d)"; an id shorter than eight characters is used
        // whole.
        std::string label = siteName(r);
        if (std::find(labels.begin(), labels.end(), label) != labels.end())
            label += " (" + r.ID.substr(0, 8) + ")";
        labels.push_back(std::move(label));
    }
    return labels;
}

// A count as the exporter gives it: never below zero, whatever a reading holds.
double count(std::int64_t n) {
    return static_cast<double>(std::max<std::int64_t>(n, 0));
}

}  // namespace

verdict judgeUmami(const umamiSnapshot& s) {
    verdict v =
        cardVerdict(umHealth(s), umHealthWord(s), umSummary(s), umSub(s), s.Err, s.KeyringNote);
    v.notConfigured = s.MissingAuth;
    // Of several websites, a report names the worst: one whose own calls failed.
    if (const umamiSiteReading* failing = umFailingSite(s); failing && s.Err.empty())
        v.detail = clipError(siteName(*failing) + ": " + failing->Err);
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
        views.samples.push_back({{{"period", p.name}}, count(p.stats.Pageviews)});
        visitors.samples.push_back({{{"period", p.name}}, count(p.stats.Visitors)});
        visits.samples.push_back({{{"period", p.name}}, count(p.stats.Visits)});
    }
    if (!s.Several) {
        v.gauges = {
            std::move(views), std::move(visitors), std::move(visits),
            single("meshdeck_umami_active_visitors", "The visitors active now.", count(s.Active))};
        return v;
    }
    // Several websites: the periods summed, each website's today and active by its domain.
    gaugeFamily today{"meshdeck_umami_pageviews_today", "Each website's page views since midnight.", {}},
        active{"meshdeck_umami_active_visitors", "The visitors active now, by website.", {}};
    // A website whose own calls failed has no figures to give: its series are absent, not 0.
    const auto labels = siteLabels(s.Sites);
    for (std::size_t i = 0; i < s.Sites.size(); ++i) {
        if (!s.Sites[i].Err.empty()) continue;
        today.samples.push_back({{{"website", labels[i]}}, count(s.Sites[i].Today.Pageviews)});
        active.samples.push_back({{{"website", labels[i]}}, count(s.Sites[i].Active)});
    }
    v.gauges = {std::move(views), std::move(visitors), std::move(visits), std::move(today),
                std::move(active)};
    return v;
}

serviceRecord<umamiSnapshot> umamiRecord(std::shared_ptr<const credentialChain> credentials,
                                         std::function<umamiSnapshot()> fetch,
                                         std::shared_ptr<umamiSitesState> sites) {
    if (!sites) sites = std::make_shared<umamiSitesState>();
    // The function holds shared ownership of the credentials and the state, so both live as long
    // as it does. A fetch passed in is used as it is, and sites then plays no part.
    if (!fetch) fetch = [credentials, sites] { return fetchUmami(*credentials, sites.get()); };
    return {Service::umami, kUmamiPeriod, std::move(fetch), failed, judgeUmami};
}

}  // namespace meshdeck
