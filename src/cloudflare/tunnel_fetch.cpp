// The tunnels' part of a Cloudflare fetch: every account's tunnels, their connectors, and the
// routes to them (ingress rules and DNS records), each at the pace the budget allows.
#include <algorithm>
#include <set>

#include "cloudflare/card.h"
#include "cloudflare/client.h"
#include "cloudflare/fetch.h"
#include "platform/text.h"

namespace meshdeck {

namespace {

using namespace std::chrono_literals;

bool isDue(const Time& dueAt, const Time& at) {
    return dueAt.isZero() || elapsed(dueAt, at).count() >= 0;
}

std::string accountName(const cfAccount& a) {
    return a.Name.empty() ? a.ID : a.Name;
}

// "tunnels: the token may not read Cloudflare Tunnel (Field Co, Lab)".
std::string deniedLine(std::string_view what, const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string line = std::string(what) + " (";
    for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", " : "") + names[i];
    return line + ")";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        if (!l.empty()) out += (out.empty() ? "" : " · ") + l;
    return out;
}

// The zone whose name is the longest suffix of `host`: the one its record lives in.
const cfZone* zoneOf(const std::vector<cfZone>& zones, std::string_view host) {
    const cfZone* best = nullptr;
    for (const cfZone& z : zones) {
        if (z.ID.empty() || z.Name.empty()) continue;
        const std::string name = toLower(z.Name);
        const bool inside = host == name || (host.size() > name.size() && host.ends_with(name) &&
                                             host[host.size() - name.size() - 1] == '.');
        if (inside && (!best || name.size() > best->Name.size())) best = &z;
    }
    return best;
}

// One route to read: a configuration ('C'), a zone's tunnel records ('Z'), a hostname's own
// record ('N'); its key in cfPacing::routes_ is the kind, then its ids.
struct route {
    char kind;
    std::string a, b;  // the account and tunnel; the zone; the zone and hostname
    std::string name;  // said in a note: the tunnel's or the zone's name
    std::string key() const { return std::string(1, kind) + a + '\x1f' + b; }
};

}  // namespace

// The steps of readTunnels, which cfPacing lets see its state.
struct cfTunnelReads {
    const http::Client& client;
    const std::string& token;
    std::string_view base;
    cfSnapshot& s;
    cfPacing& p;

    void list();
    void readConnectors();
    std::vector<route> routes() const;
    void loadRoutes();
    void keepRoute(const route& r, const cfPacing::routeRead& read);
    void readRoutes();
    void fill();
};

void cfTunnelReads::list() {
    const Time at = s.FetchedAt;
    std::vector<cfTunnel> all;
    std::vector<std::string> denied, failed;
    int pages = 0;
    bool limited = false;  // asked to wait: nothing more is asked, the rest stay as they were
    for (const cfAccount& account : s.Accounts) {
        auto kept = [&] {
            for (const cfTunnel& t : p.tunnels_)
                if (t.Account == account.ID) all.push_back(t);
        };
        if (limited) {
            kept();
            continue;
        }
        Time& deniedUntil = p.tunnelsDeniedUntil_[account.ID];
        if (!isDue(deniedUntil, at)) {
            denied.push_back(accountName(account));
            continue;
        }
        deniedUntil = {};
        int taken = 0;
        auto tunnels = cfListTunnels(client, token, account.ID, base, &taken);
        pages += taken;
        if (tunnels) {
            std::move(tunnels->begin(), tunnels->end(), std::back_inserter(all));
            continue;
        }
        if (tunnels.error().kind == ErrorKind::forbidden) {
            deniedUntil = addDuration(at, kCFTunnelsDeniedFor);
            denied.push_back(accountName(account));
            continue;
        }
        // Not read: that account's tunnels stay as last listed, and the line says why.
        failed.push_back("tunnels: " + tunnels.errorText() + " (" + accountName(account) + ")");
        limited = tunnels.error().kind == ErrorKind::rateLimited;
        kept();
    }
    p.tunnels_ = std::move(all);
    p.tunnelPages_ = pages;
    p.tunnelsNotes_ = {deniedLine(kCFTunnelsDenied, denied), joined(failed)};
    s.TunnelsListedAt = at;
    const auto every = cfPacing::tunnelEvery(0, pages, kCFPeriod);
    p.tunnelsDueAt_ = addDuration(at, every - 2s);  // a poll a moment early still lists
}

void cfTunnelReads::readConnectors() {
    using key = std::pair<std::string, std::string>;
    std::vector<std::pair<Time, const cfTunnel*>> due;
    std::set<key> listed;
    for (const cfTunnel& t : p.tunnels_) {
        if (t.Status == "inactive") continue;  // no connector to ask about
        listed.insert({t.Account, t.ID});
        auto read = p.connectors_.find({t.Account, t.ID});
        // Never read, or read before its status changed: first.
        if (read == p.connectors_.end() || read->second.status != t.Status)
            due.emplace_back(Time{}, &t);
        else
            due.emplace_back(read->second.readAt, &t);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return elapsed(a.first, b.first).count() > 0;
    });
    std::vector<std::string> failed;
    std::size_t asked = 0;
    for (const auto& [readAt, t] : due) {
        if (asked == p.connectorsEachFetch) break;
        ++asked;
        auto connectors = cfTunnelConnectors(client, token, t->Account, t->ID, base);
        if (!connectors) {
            const std::string why = connectors.error().kind == ErrorKind::forbidden
                                        ? std::string(kCFTunnelsDenied)
                                        : "tunnels: " + connectors.errorText();
            failed.push_back(why + " (" + t->Name + ")");
            if (connectors.error().kind == ErrorKind::rateLimited) break;
            continue;
        }
        p.connectors_[{t->Account, t->ID}] = {s.FetchedAt, t->Status, std::move(*connectors)};
    }
    std::erase_if(p.connectors_, [&](const auto& kv) { return !listed.contains(kv.first); });
    // Said while it lasts: the first failure, and how many more.
    p.connectorsNote_ =
        failed.empty()
            ? ""
            : failed.front() + (failed.size() > 1 ? " +" + std::to_string(failed.size() - 1) : "");
}

std::vector<route> cfTunnelReads::routes() const {
    std::vector<route> out;
    std::set<std::string> hosts;
    for (const cfTunnel& t : p.tunnels_) {
        if (t.ConfigSrc != "cloudflare") continue;
        route r{'C', t.Account, t.ID, t.Name};
        out.push_back(r);
        auto read = p.routes_.find(r.key());
        if (read == p.routes_.end()) continue;
        for (const cfIngressRule& rule : read->second.rules)
            // A wildcard has no record of its own to look up.
            if (!rule.Hostname.empty() && !rule.Hostname.starts_with("*."))
                hosts.insert(rule.Hostname);
    }
    for (const cfZone& z : s.Zones)
        if (!z.ID.empty()) out.push_back({'Z', z.ID, "", z.Name});
    for (const std::string& host : hosts)
        if (const cfZone* z = zoneOf(s.Zones, host)) out.push_back({'N', z->ID, host, z->Name});
    return out;
}

void cfPacing::pressed() {
    for (auto& [key, read] : routes_)
        if (!read.note.starts_with(kCFTunnelsDenied)) read.dueAt = Time{};
}

// What an earlier run's reads of the zones' tunnel records found, once the keeper is ready:
// until then no zone's records are read, so that none is read again before it is due.
void cfTunnelReads::loadRoutes() {
    if (p.routesLoaded_) return;
    const auto& keeper = p.certificateSource_.kept;
    std::optional<std::vector<keptZoneRecords>> kept;
    if (keeper)
        kept = keeper->keptRecords();
    else
        kept.emplace();  // kept nowhere: nothing to take in
    if (!kept) return;
    p.routesLoaded_ = true;
    for (keptZoneRecords& zone : *kept) {
        cfPacing::routeRead& read = p.routes_[route{'Z', zone.zone, "", ""}.key()];
        read.readAt = zone.readAt;
        read.dueAt = zone.dueAt;
        for (keptRecord& r : zone.records)
            read.records.push_back({std::move(r.id), zone.zone, toLower(r.name), std::move(r.type),
                                    r.content, r.proxied, cfTunnelOfContent(r.content)});
    }
}

// A zone's read of its tunnel records, kept for the next start (the configurations and the
// hostnames' own records are read anew then).
void cfTunnelReads::keepRoute(const route& r, const cfPacing::routeRead& read) {
    const auto& keeper = p.certificateSource_.kept;
    if (r.kind != 'Z' || !keeper) return;
    keptZoneRecords kept{r.a, r.name, read.readAt, read.dueAt, {}};
    for (const cfDnsRecord& d : read.records)
        kept.records.push_back({d.ID, d.Name, d.Type, d.Content, d.Proxied});
    keeper->keepRecords(std::move(kept));
}

void cfTunnelReads::readRoutes() {
    const Time at = s.FetchedAt;
    loadRoutes();
    const std::vector<route> wanted = routes();
    std::vector<std::pair<Time, const route*>> due;
    for (const route& r : wanted) {
        if (r.kind != 'C' && !isDue(p.dnsDeniedUntil_, at)) continue;
        if (r.kind == 'Z' && !p.routesLoaded_) continue;
        auto read = p.routes_.find(r.key());
        if (read == p.routes_.end())
            due.emplace_back(Time{}, &r);
        else if (isDue(read->second.dueAt, at))
            due.emplace_back(read->second.readAt, &r);
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return elapsed(a.first, b.first).count() > 0;
    });
    if (isDue(p.dnsDeniedUntil_, at)) p.dnsNote_.clear();
    int asked = 0;
    for (const auto& [readAt, r] : due) {
        if (asked == cfPacing::kRoutesEachPoll) break;
        if (r->kind != 'C' && !isDue(p.dnsDeniedUntil_, at)) continue;  // refused this poll
        ++asked;
        cfPacing::routeRead& read = p.routes_[r->key()];
        read.dueAt = addDuration(at, kCFRoutesEvery);
        std::optional<Error> err;
        if (r->kind == 'C') {
            if (auto rules = cfTunnelConfiguration(client, token, r->a, r->b, base)) {
                read.rules = std::move(*rules);
                read.readAt = at;
            } else {
                err = rules.error();
            }
        } else {
            const std::string query = r->kind == 'Z'
                                          ? "type=CNAME&content.endswith=.cfargotunnel.com"
                                          : "name=" + http::escapeQueryComponent(r->b);
            if (auto records = cfListDnsRecords(client, token, r->a, query, base)) {
                read.records = std::move(*records);
                read.readAt = at;
            } else {
                err = records.error();
            }
        }
        read.note.clear();
        keepRoute(*r, read);
        if (!err) continue;
        const bool forbidden = err->kind == ErrorKind::forbidden;
        if (r->kind == 'C') {
            read.note = (forbidden ? std::string(kCFTunnelsDenied) : "tunnels: " + err->text) +
                        " (" + r->name + ")";
            if (forbidden) read.dueAt = addDuration(at, kCFTunnelsDeniedFor);
        } else if (forbidden) {  // said once, and no DNS read for 12 hours
            p.dnsDeniedUntil_ = addDuration(at, kCFTunnelsDeniedFor);
            p.dnsNote_ = std::string(kCFDnsDenied) + " (" + r->name + ")";
        } else {
            read.note = "DNS: " + err->text + " (" + r->name + ")";
        }
        if (err->kind == ErrorKind::rateLimited) break;
    }
    // Routes no longer wanted are forgotten once both listings have just said so.
    if (s.ZonesListedAt == at && s.TunnelsListedAt == at &&
        (p.tunnelsNotes_.size() < 2 || p.tunnelsNotes_[1].empty())) {
        std::set<std::string> keys;
        for (const route& r : wanted) keys.insert(r.key());
        std::vector<std::string> goneZones;
        std::erase_if(p.routes_, [&](const auto& kv) {
            if (keys.contains(kv.first)) return false;
            if (kv.first[0] == 'Z') goneZones.push_back(kv.first.substr(1, kv.first.size() - 2));
            return true;
        });
        const auto& keeper = p.certificateSource_.kept;
        if (keeper && p.routesLoaded_ && !goneZones.empty())
            keeper->forgetRecords(std::move(goneZones));
    }
}

void cfTunnelReads::fill() {
    s.Tunnels = p.tunnels_;
    std::vector<std::string> routeNotes, dnsNotes;
    for (cfTunnel& t : s.Tunnels) {
        if (auto read = p.connectors_.find({t.Account, t.ID}); read != p.connectors_.end())
            t.Connectors = read->second.connectors;
        if (t.ConfigSrc != "cloudflare") continue;
        auto read = p.routes_.find(route{'C', t.Account, t.ID, ""}.key());
        if (read == p.routes_.end() || read->second.readAt.isZero()) continue;
        t.RulesRead = true;
        t.Ingress = read->second.rules;
    }
    std::set<std::string> seen;
    std::set<std::string_view> zones;  // records of zones no longer listed are not shown
    for (const cfZone& z : s.Zones) zones.insert(z.ID);
    for (const auto& [key, read] : p.routes_) {
        if (!read.note.empty()) (key[0] == 'C' ? routeNotes : dnsNotes).push_back(read.note);
        if (key[0] != 'C' && !zones.contains(std::string_view(key).substr(1, key.find('\x1f') - 1)))
            continue;
        for (const cfDnsRecord& r : read.records)
            // A record both a zone's listing and its hostname's lookup found is kept once.
            if (seen.insert(r.ID.empty() ? r.Name + '\x1f' + r.Content : r.ID).second)
                s.DnsRecords.push_back(r);
    }
    // The first of many failures, and how many more: the line stays one line.
    auto first = [](const std::vector<std::string>& notes) -> std::string {
        if (notes.empty()) return "";
        return notes.front() + (notes.size() > 1 ? " +" + std::to_string(notes.size() - 1) : "");
    };
    s.TunnelsNote = joined({p.tunnelsNotes_.empty() ? "" : p.tunnelsNotes_[0],
                            p.tunnelsNotes_.size() > 1 ? p.tunnelsNotes_[1] : "", p.connectorsNote_,
                            first(routeNotes)});
    s.DnsNote = joined({p.dnsNote_, first(dnsNotes)});
    const int active =
        static_cast<int>(std::count_if(s.Tunnels.begin(), s.Tunnels.end(),
                                       [](const cfTunnel& t) { return t.Status != "inactive"; }));
    const auto every = cfPacing::tunnelEvery(active, p.tunnelPages_, kCFPeriod);
    s.TunnelEvery = every > kCFPeriod ? every : std::chrono::seconds{0};
}

void readTunnels(const http::Client& client, const std::string& token, std::string_view apiBase,
                 cfSnapshot& s, cfPacing* pacing) {
    cfPacing once;  // without a poller's pacing: every tunnel and its connectors, now
    once.connectorsEachFetch = static_cast<std::size_t>(-1);
    cfPacing& p = pacing ? *pacing : once;
    cfTunnelReads reads{client, token, apiBase, s, p};
    if (isDue(p.tunnelsDueAt_, s.FetchedAt)) {
        reads.list();
    } else if (pacing && pacing->last_) {
        s.TunnelsListedAt = pacing->last_->TunnelsListedAt;
    }
    reads.readConnectors();
    if (pacing) reads.readRoutes();
    reads.fill();
}

}  // namespace meshdeck
