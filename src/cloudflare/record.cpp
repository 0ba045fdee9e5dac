#include "cloudflare/record.h"

#include "cloudflare/card.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

// The values the exporter names; anything else counts as the last.
const std::vector<std::string> kZoneStatuses{"active", "pending", "initializing", "moved", "other"};
const std::vector<std::string> kIndicators{"none", "minor", "major", "critical", "unknown"};

cfSnapshot failed(const Time& at, std::string err) {
    cfSnapshot s;
    s.FetchedAt = at;
    s.Err = std::move(err);
    return s;
}

// "active" when it is one of the statuses named, else "other".
std::string_view statusName(const cfZone& z) {
    for (std::size_t i = 0; i + 1 < kZoneStatuses.size(); ++i)
        if (z.Status == kZoneStatuses[i]) return kZoneStatuses[i];
    return kZoneStatuses.back();
}

// The token's, the registered domains' and the zones' certificates' expiry: what of the
// account expires.
std::vector<expiryItem> expiriesOf(const cfSnapshot& s) {
    std::vector<expiryItem> items;
    if (!s.TokenExpiresOn.isZero())
        items.push_back({Service::cloudflare, expiryKind::token, "", s.TokenExpiresOn});
    for (const cfRegistration& r : s.Registrations)
        items.push_back({Service::cloudflare, expiryKind::domain, r.Name, r.ExpiresAt});
    for (const cfCertificate& c : s.Certificates)
        items.push_back({Service::cloudflare, expiryKind::certificate, c.Zone, c.ExpiresOn});
    return items;
}

}  // namespace

verdict judgeCloudflare(const cfSnapshot& s) {
    const Time at = now();
    auto expiries = expiriesOf(s);
    healthTone tone = cfHealth(s);
    std::string word = cfHealthWord(s), sub = cfSub(s);
    auto soon = dueSoon(expiries, at);
    if (soon) {  // the nearest within 14 days is named
        addExpiry(tone, word, *soon, at);
        sub = cardExpiryText(*soon, at);
    }
    const bool byExpiry = soon && word != cfHealthWord(s);
    verdict v = cardVerdict(tone, std::move(word), cfSummary(s), sub, s.Err, s.KeyringNote);
    if (byExpiry) v.reason = sub;  // what turned it, not the zones' count
    v.notConfigured = s.MissingToken;
    v.expiries = std::move(expiries);
    v.gauges.push_back(stateSet("meshdeck_cloudflare_platform_indicator",
                                "The Cloudflare status page's indicator: 1 for the current "
                                "one, 0 for the others.",
                                "indicator", kIndicators, s.StatusInd));
    if (s.FetchedAt.isZero() || s.MissingToken || !s.Err.empty()) return v;
    v.figures = {{"zones_active", activeZones(s)}, {"workers", s.WorkerCount}};
    gaugeFamily zones{"meshdeck_cloudflare_zones", "The account's zones by status.", {}};
    for (const std::string& status : kZoneStatuses) {
        const auto n = std::count_if(s.Zones.begin(), s.Zones.end(),
                                     [&](const cfZone& z) { return statusName(z) == status; });
        zones.samples.push_back({{{"status", status}}, double(n)});
    }
    v.gauges.push_back(std::move(zones));
    v.gauges.push_back(single("meshdeck_cloudflare_workers",
                              "Workers scripts of the first account.", double(s.WorkerCount)));
    return v;
}

serviceRecord<cfSnapshot> cloudflareRecord(std::shared_ptr<const credentialChain> credentials,
                                           std::function<cfSnapshot()> fetch,
                                           cfCertificateSource certificates) {
    if (!fetch)
        fetch = [credentials, pacing = std::make_shared<cfPacing>(std::move(certificates))] {
            return fetchCloudflare(*credentials, pacing.get());
        };
    return {Service::cloudflare, kCFPeriod, std::move(fetch), failed, judgeCloudflare};
}

}  // namespace meshdeck
