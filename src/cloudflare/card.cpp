/*
 * Judges a cfSnapshot it never changes and keeps nothing between calls. judgeTunnels walks the
 * tunnels and tunnelsDecide says whether its outcome overrides the rest; cfHealth, cfHealthWord
 * and cfSub ask both the same way, so tone, word and sub-line name the same trouble. A missing
 * token or a failed reading keeps the tunnels out of it.
 */
#include "cloudflare/card.h"

#include <algorithm>

namespace meshdeck {

bool cfFailed(const cfSnapshot& s) {
    // An error beside zones still held is no failure: the card goes on showing the zones.
    return !s.Err.empty() && s.Zones.empty();
}

int activeZones(const cfSnapshot& s) {
    return static_cast<int>(std::count_if(s.Zones.begin(), s.Zones.end(), [](const cfZone& z) {
        return !z.Paused && z.Status == "active";
    }));
}

healthTone cfTunnelTone(const cfTunnel& t) {
    if (t.Status == "down") return toneBad;
    if (t.Status == "degraded") return toneWarn;
    if (t.Status != "healthy") return toneNeutral;
    for (const cfConnector& c : t.Connectors)
        for (const cfTunnelConnection& conn : c.Connections)
            if (conn.IsPendingReconnect) return toneWarn;
    return toneOK;
}

namespace {

// How bad a tunnel is, for naming the worst: down, degraded, reconnecting, the rest.
int badness(const cfTunnel& t, healthTone tone) {
    if (tone == toneBad) return 3;
    if (tone != toneWarn) return 0;
    // A warning without the word "degraded" can only come from a healthy tunnel with a connection
    // pending reconnect.
    return t.Status == "degraded" ? 2 : 1;
}

}  // namespace

cfTunnelsJudged judgeTunnels(const cfSnapshot& s) {
    cfTunnelsJudged j;
    int worst = 0;
    for (const cfTunnel& t : s.Tunnels) {
        if (t.Status == "inactive") continue;
        ++j.counted;
        const healthTone tone = cfTunnelTone(t);
        const int bad = badness(t, tone);
        // Strictly greater, so the first tunnel at a level stays named. Degraded, down, down: the
        // count restarts at the first down and ends at 2.
        if (bad > worst) {
            worst = bad;
            j.tone = tone;
            j.worst = 0;
            // Points into s.Tunnels, so the result must not outlive the snapshot.
            j.first = &t;
        }
        if (bad == worst && bad > 0) ++j.worst;
    }
    // Indexed by what badness returns, so both must change together.
    static constexpr const char* kWhat[] = {"", "reconnecting", "degraded", "down"};
    j.what = kWhat[worst];
    return j;
}

namespace {

// The tunnels decide the card when one is down, degraded or reconnecting (not before the
// reading has zones or accounts to show, nor while it failed).
bool tunnelsDecide(const cfSnapshot& s, const cfTunnelsJudged& j) {
    return !s.MissingToken && !cfFailed(s) && isIncident(j.tone);
}

}  // namespace

healthTone cfHealth(const cfSnapshot& s) {
    if (s.MissingToken) return toneWarn;
    if (const auto j = judgeTunnels(s); tunnelsDecide(s, j)) return j.tone;
    if (!s.Err.empty()) return s.Zones.empty() ? toneBad : toneOK;
    if (!s.Zones.empty() || !s.Accounts.empty()) return toneOK;
    return toneNeutral;
}

std::string cfHealthWord(const cfSnapshot& s) {
    if (const auto j = judgeTunnels(s); tunnelsDecide(s, j))
        return j.tone == toneBad ? "Tunnel down" : "Tunnel " + j.what;
    return verdictWord(s.MissingToken, cfFailed(s));
}

std::string cfSummary(const cfSnapshot& s) {
    if (s.MissingToken) return "需要 API Token";
    if (cfFailed(s)) return s.Err;
    std::string out = std::to_string(activeZones(s)) + " domains active";
    if (const int n = judgeTunnels(s).counted; n > 0)
        out += " · " + std::to_string(n) + (n == 1 ? " tunnel" : " tunnels");
    return out;
}

std::string cfSub(const cfSnapshot& s) {
    if (s.MissingToken) return "~/.config/meshdeck/cloudflare.env";
    // The tone leaves neutral only together with first being set, so first is not null here.
    if (const auto j = judgeTunnels(s); tunnelsDecide(s, j))
        return j.worst == 1 ? "tunnel " + j.first->Name + " " + j.what
                            : std::to_string(j.worst) + " tunnels " + j.what;
    if (s.WorkerCount > 0) return "Workers · " + std::to_string(s.WorkerCount);
    if (!s.Accounts.empty()) return s.Accounts.front().Name;
    return "";
}


}  // namespace meshdeck
