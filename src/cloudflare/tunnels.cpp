/*
 * Puts a tunnel's state into short texts and finds the changes between two snapshots that call for
 * a notice. tunnelEvents matches tunnels by ID, keeps those that went down or came back, and
 * builds each notice's body from tunnelHostnames, shortened by tunnelHostsLine, plus a line about
 * the outage's start or length. tunnelConnectionsLine stands apart from that path. Nothing is
 * remembered between calls, so the caller supplies both snapshots and the current time.
 */
#include "cloudflare/tunnels.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cloudflare/card.h"
#include "platform/clock.h"

namespace meshdeck {

namespace {

std::string connectorsText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " connector" : " connectors");
}

bool backUp(const std::string& status) {
    return status == "healthy" || status == "degraded";
}

}  // namespace

std::string tunnelConnectionsLine(const cfTunnel& t) {
    // Both conditions must hold: a tunnel that is down with no connectors still reads "0
    // connections".
    if (t.Connectors.empty() && t.Status == "inactive") return "";
    std::size_t count = 0;
    std::vector<std::string> colos, versions;
    auto addOnce = [](std::vector<std::string>& to, const std::string& word) {
        if (!word.empty() && std::find(to.begin(), to.end(), word) == to.end()) to.push_back(word);
    };
    for (const cfConnector& k : t.Connectors) {
        count += k.Connections.size();
        for (const cfTunnelConnection& conn : k.Connections) addOnce(colos, conn.ColoName);
        // A connector without a version of its own is represented by its first connection's client
        // version; without connections either, addOnce drops the empty string.
        addOnce(versions, !k.Version.empty()      ? k.Version
                          : k.Connections.empty() ? std::string()
                                                  : k.Connections.front().ClientVersion);
    }
    std::string line = std::to_string(count) + (count == 1 ? " connection" : " connections");
    if (!colos.empty()) {
        line += " · ";
        for (std::size_t i = 0; i < colos.size(); ++i) line += (i ? " " : "") + colos[i];
    }
    if (!versions.empty()) {
        line += " · ";
        for (std::size_t i = 0; i < versions.size(); ++i) line += (i ? ", " : "") + versions[i];
    }
    return line;
}

std::vector<std::string> tunnelHostnames(const cfSnapshot& s, const cfTunnel& t) {
    std::vector<std::string> hosts;
    auto add = [&](const std::string& h) {
        if (!h.empty() && std::find(hosts.begin(), hosts.end(), h) == hosts.end())
            hosts.push_back(h);
    };
    for (const cfIngressRule& rule : t.Ingress) add(rule.Hostname);
    for (const cfDnsRecord& r : s.DnsRecords)
        if (r.TunnelID == t.ID) add(r.Name);
    return hosts;
}

std::string tunnelHostsLine(const std::vector<std::string>& hosts) {
    constexpr std::size_t kNamed = 2;
    std::string line;
    for (std::size_t i = 0; i < hosts.size() && i < kNamed; ++i) line += (i ? ", " : "") + hosts[i];
    // Five hosts a to e give "a, b +3"; two or fewer get no count.
    if (hosts.size() > kNamed) line += " +" + std::to_string(hosts.size() - kNamed);
    return line;
}

std::string tunnelDownSince(const cfTunnel& t, const Time& at) {
    if ((t.Status != "down" && t.Status != "inactive") || t.ConnsInactiveAt.isZero()) return "";
    std::string when = displayClock(t.ConnsInactiveAt, false);
    // A clock time alone is ambiguous after a full day, so from exactly 24 hours on the date goes
    // in front.
    if (elapsed(t.ConnsInactiveAt, at) >= std::chrono::hours(24))
        when = formatDate(calendarDate(inZone(t.ConnsInactiveAt, shanghai()))) + " " + when;
    return "down since " + when;
}

std::vector<tunnelEvent> tunnelEvents(const cfSnapshot& before, const cfSnapshot& after,
                                      const std::function<bool(std::string_view id)>& watched,
                                      const Time& at) {
    std::vector<tunnelEvent> out;
    if (cfFailed(after) || after.Tunnels.empty()) return out;
    // Keys and pointers refer into `before`, and the set below refers into `after`, so both
    // snapshots must stay unchanged during the call, also while `watched` runs. For a repeated ID,
    // emplace keeps the first tunnel.
    std::unordered_map<std::string_view, const cfTunnel*> was;
    was.reserve(before.Tunnels.size());
    for (const cfTunnel& t : before.Tunnels) was.emplace(t.ID, &t);
    std::unordered_set<std::string_view> routed;  // the tunnels a DNS record points at
    for (const cfDnsRecord& r : after.DnsRecords)
        if (!r.TunnelID.empty()) routed.insert(r.TunnelID);
    for (const cfTunnel& t : after.Tunnels) {
        auto it = was.find(t.ID);
        if (it == was.end() || t.ID.empty()) continue;
        // Down to inactive is neither change, while inactive to down counts as going down.
        const bool wentDown = t.Status == "down" && it->second->Status != "down";
        const bool cameBack = it->second->Status == "down" && backUp(t.Status);
        if (!wentDown && !cameBack) continue;
        // An empty `watched` is allowed and counts as watching nothing; it is asked only about
        // tunnels without a DNS record.
        if (!routed.count(t.ID) && !(watched && watched(t.ID))) continue;
        tunnelEvent e{t.ID, t.Name, {}};
        const std::string connectors = connectorsText(t.Connectors.size());
        if (wentDown) {
            e.told = {"Tunnel " + t.Name + " is down · " + connectors,
                      tunnelHostsLine(tunnelHostnames(after, t)), true};
            if (std::string since = tunnelDownSince(t, at); !since.empty())
                e.told.body += (e.told.body.empty() ? "" : "\n") + since;
        } else {
            e.told = {"Tunnel " + t.Name + " is back · " + connectors,
                      tunnelHostsLine(tunnelHostnames(after, t)), false};
            // The outage's start comes from the earlier reading, in which the tunnel was still
            // down.
            if (const Time& since = it->second->ConnsInactiveAt; !since.isZero()) {
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed(since, at));
                // A zero or negative span, as when `at` is not later than the recorded time, adds
                // no line.
                if (ms.count() > 0)
                    e.told.body += (e.told.body.empty() ? "" : "\n") + std::string("back after ") +
                                   spanText(ms.count());
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace meshdeck
