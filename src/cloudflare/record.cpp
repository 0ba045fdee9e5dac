#include "cloudflare/record.h"

#include <algorithm>
#include <set>

#include "cloudflare/card.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

// The values the exporter names; anything else counts as the last.
const std::vector<std::string> kZoneStatuses{"active", "pending", "initializing", "moved", "other"};
const std::vector<std::string> kIndicators{"none", "minor", "major", "critical", "unknown"};

// With Err set, judgeCloudflare returns before the figures, so the counts left unset here are not
// exported as real ones.
cfSnapshot failed(const Time& at, std::string err) {
    cfSnapshot s;
    s.FetchedAt = at;
    s.Err = std::move(err);
    return s;
}

// "active" when it is one of the statuses named, else "other".
std::string_view statusName(const cfZone& z) {
    // The loop stops short of the last entry, so an empty or unlisted status falls through to
    // "other". The views returned point into the constant list and outlive the zone.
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

const std::vector<std::string> kTunnelStatuses{"healthy", "degraded", "down", "inactive"};

// Each tunnel's status as a state set (no sample at 1 for a word outside the four) and its
// connections serving traffic (those pending reconnect left out), labelled with the
// account's and the tunnel's own names; a name seen twice in an account is exported once.
void tunnelFamilies(const cfSnapshot& s, std::vector<gaugeFamily>& out) {
    gaugeFamily status{"meshdeck_cloudflare_tunnel_status",
                       "Each Cloudflare Tunnel's status: 1 for the current one, 0 for the others.",
                       {}};
    gaugeFamily connections{"meshdeck_cloudflare_tunnel_connections",
                            "Each Cloudflare Tunnel's connections to the edge serving traffic.",
                            {}};
    std::set<std::pair<std::string, std::string>> seen;
    for (const cfTunnel& t : s.Tunnels) {
        auto account = std::find_if(s.Accounts.begin(), s.Accounts.end(),
                                    [&](const cfAccount& a) { return a.ID == t.Account; });
        std::string accountName =
            account == s.Accounts.end() || account->Name.empty() ? t.Account : account->Name;
        if (!seen.insert({accountName, t.Name}).second) continue;
        for (const std::string& word : kTunnelStatuses)
            status.samples.push_back(
                {{{"account", accountName}, {"tunnel", t.Name}, {"status", word}},
                 t.Status == word ? 1.0 : 0.0});
        double serving = 0;
        for (const cfConnector& c : t.Connectors)
            serving += double(std::count_if(
                c.Connections.begin(), c.Connections.end(),
                [](const cfTunnelConnection& conn) { return !conn.IsPendingReconnect; }));
        connections.samples.push_back({{{"account", accountName}, {"tunnel", t.Name}}, serving});
    }
    if (status.samples.empty()) return;  // no tunnels: no families
    out.push_back(std::move(status));
    out.push_back(std::move(connections));
}

}  // namespace

verdict judgeCloudflare(const cfSnapshot& s) {
    const Time at = now();
    auto expiries = expiriesOf(s);
    const healthTone health = cfHealth(s);
    healthTone tone = health;
    const std::string healthWord = cfHealthWord(s);
    std::string word = healthWord, sub = cfSub(s);
    // Only the tunnels make a reading that neither failed nor lacks a token an incident.
    const bool byTunnels = isIncident(tone) && !s.MissingToken && !cfFailed(s);
    auto soon = dueSoon(expiries, at);
    if (soon) {  // the nearest within 14 days is named, unless a tunnel is worse
        addExpiry(tone, word, *soon, at);
        if (!byTunnels || toneRank(expiryTone(soon->at, at)) > toneRank(health))
            sub = cardExpiryText(*soon, at);
    }
    const bool byExpiry = soon && word != healthWord;
    verdict v = cardVerdict(tone, std::move(word), cfSummary(s), sub, s.Err, s.KeyringNote);
    if (byExpiry || byTunnels) v.reason = sub;  // what turned it, not the zones' count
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
    tunnelFamilies(s, v.gauges);
    return v;
}

serviceRecord<cfSnapshot> cloudflareRecord(std::shared_ptr<const credentialChain> credentials,
                                           std::function<cfSnapshot()> fetch,
                                           cfCertificateSource certificates) {
    std::function<void()> pressed;
    if (!fetch) {
        auto pacing = std::make_shared<cfPacing>(std::move(certificates));
        fetch = [credentials, pacing] { return fetchCloudflare(*credentials, pacing.get()); };
        pressed = [pacing] { pacing->pressed(); };
    }
    return {.service = Service::cloudflare,
            .period = kCFPeriod,
            .fetch = std::move(fetch),
            .failed = failed,
            .judge = judgeCloudflare,
            .pressed = std::move(pressed)};
}

}  // namespace meshdeck
