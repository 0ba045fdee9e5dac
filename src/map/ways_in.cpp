/*
 * Joins readings of a tailnet, a Cloudflare account and Umami into one row per hostname, each a
 * chain of links with a state, a tone and a sentence. joinWaysIn builds lookup indexes, gathers
 * the hostnames as seeds, then fills each row in order: the record picks the tunnel, the tunnel
 * gives the rule and the rule the origin, and a null tunnel or rule ends the chain there. What
 * could not be read becomes unknown or stays absent, and only what was read can be broken. Seeds
 * and indexes point into the snapshots, which must outlive the join.
 */
#include "map/ways_in.h"

#include <re2/re2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "map/names.h"
#include "platform/text.h"
#include "umami/card.h"
#include "verdict/expiry.h"

namespace meshdeck {
namespace {

// What a visitor who opens the hostname asks for: an ingress rule's path is matched
// against it.
constexpr std::string_view kVisitorPath = "/";

// Where a hostname's row came from; a row is the union of them.
struct seed {
    bool ingress = false;                  // an ingress rule names it
    const cfTunnel* ruleTunnel = nullptr;  // the first tunnel whose rules name it
    const cfDnsRecord* record = nullptr;   // its DNS record (a tunnel's first)
    bool website = false;
    // The first address served through Funnel under this name. With neither a rule nor a record
    // beside it, the row skips the Cloudflare links altogether.
    const servedAddress* funnel = nullptr;
};

// A machine of the tailnet: a peer, or this node.
struct machine {
    // The id is empty for this node, and a peer's own ID otherwise.
    std::string name, id;
    bool online = false;
};

// Declared ahead because the tailnet index below needs both while it is being built.
std::string endpointHost(std::string_view endpoint);
std::optional<std::string> serviceHost(std::string_view service);

// The key of a name the daemon gives (lowered ASCII, a trailing dot) as a view of the name
// itself; any other name through hostKey, kept in `held`.
std::string_view daemonNameKey(std::string_view name, std::string& held) {
    // The result points into `name` or into `held`, so both must outlive it. "nas.example.net."
    // comes back as "nas.example.net" without a new string, while a capital, a space, a non-ASCII
    // byte or a leading "*." sends the name through hostKey.
    std::string_view s = name;
    while (s.ends_with('.')) s.remove_suffix(1);
    const bool plain = isLowerAscii(s) && !s.starts_with("*.") &&
                       std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    if (plain) return s;
    held = hostKey(name);
    return held;
}

// `s` lowered, as a view of `s` when it has no capitals.
std::string_view lowered(std::string_view s, std::string& held) {
    if (isLowerAscii(s)) return s;
    held = toLower(s);
    return held;
}

// The readings, with what each may be trusted for, and indexes made once a join: a map of
// a thousand hostnames looks each link up instead of walking every zone, rule and peer.
// Of the tailnet only the machines some ingress rule's origin or some connector's public
// address may name are indexed, found in one walk over the peers that makes nothing for
// the others: the map of a tailnet of 10,000 peers is joined again at each of its readings.
struct readings {
    // Borrowed, and each may be null: the three ...Read methods test for that before looking
    // inside.
    const statusSnapshot* ts;
    const cfSnapshot* cf;
    const umamiSnapshot* um;
    Time now;

    // The two indexes below hold positions in this vector instead of pointers, since a push_back
    // may move its elements while the index is still growing.
    std::vector<machine> machines;
    std::unordered_map<std::string, std::vector<std::size_t>> byAddress;   // IPs, MagicDNS keys
    std::unordered_map<std::string, std::vector<std::size_t>> byEndpoint;  // public addresses
    std::unordered_map<std::string, const cfZone*> zones;                  // by key
    // This cache and the next are filled from const code, so even a const `readings` is written to
    // during a join and belongs to one thread.
    mutable std::unordered_map<std::string, std::string> keys;             // hostKey's, by name
    mutable std::unordered_map<std::string, bool> rootPaths;  // a path's answer for "/"

    readings(const statusSnapshot* t, const cfSnapshot* c, const umamiSnapshot* u, Time at)
        : ts(t), cf(c), um(u), now(at) {
        // Without a Cloudflare reading there are no rules or connectors to ask for a machine, so
        // the tailnet is not indexed either. emplace keeps the first of two zones with the same
        // key.
        if (!cfRead()) return;
        for (const cfZone& z : cf->Zones) zones.emplace(key(z.Name), &z);
        if (ts) indexTailnet();
    }

    void indexTailnet() {
        // std::less<> lets find take a string_view, so a peer's IPs and name can be tested against
        // `hosts` without making a string for each.
        std::set<std::string, std::less<>> hosts, endpoints;
        for (const cfTunnel& t : cf->Tunnels) {
            for (const cfIngressRule& rule : t.Ingress)
                if (auto h = serviceHost(rule.Service)) {
                    // Both spellings go in because machinesAt looks a host up as written and then
                    // by its key. The key must be taken first: the move on the next line empties
                    // `h`.
                    hosts.insert(key(*h));
                    hosts.insert(std::move(*h));
                }
            for (const cfConnector& c : t.Connectors)
                for (const cfTunnelConnection& k : c.Connections)
                    if (!k.OriginIP.empty()) endpoints.insert(endpointHost(k.OriginIP));
        }
        // No origin or connector can name a machine, so the walk over the peers is skipped.
        if (hosts.empty() && endpoints.empty()) return;
        std::string held[2];
        // Files one machine under those of its addresses that are asked for. A machine with no
        // such address is never stored.
        auto add = [&](const std::string& name, const std::string& id, bool online,
                       std::initializer_list<std::string_view> addresses,
                       const std::vector<std::string_view>& outside) {
            std::optional<std::size_t> place;  // made at the first address asked for
            // Stores the machine on the first call and gives the same position afterwards, so one
            // found by both its IPv4 and its name is a single entry in `machines`.
            auto machineAt = [&] {
                if (!place) {
                    place = machines.size();
                    machines.push_back({shownName(name), id, online});
                }
                return *place;
            };
            for (std::string_view a : addresses)
                if (!a.empty() && hosts.find(a) != hosts.end())
                    byAddress[std::string(a)].push_back(machineAt());
            for (std::string_view e : outside) byEndpoint[std::string(e)].push_back(machineAt());
        };
        // This node goes in as online and without outside addresses: an origin can name it by IP
        // or DNS name, but a connector's public address never leads to it. The two `held` buffers
        // are separate because both views are alive at once.
        add(ts->Hostname, "", true,
            {ts->IPv4, lowered(ts->IPv6, held[0]), daemonNameKey(ts->DNSName, held[1])}, {});
        std::vector<std::string_view> outside;
        std::vector<std::string> found;
        for (const peerInfo& p : ts->Peers) {
            outside.clear();
            if (!endpoints.empty()) {
                found.clear();
                if (!p.CurAddr.empty()) found.push_back(endpointHost(p.CurAddr));
                for (const std::string& a : p.Addrs) found.push_back(endpointHost(a));
                std::sort(found.begin(), found.end());
                found.erase(std::unique(found.begin(), found.end()), found.end());
                for (const std::string& e : found)
                    if (endpoints.find(e) != endpoints.end()) outside.push_back(e);
            }
            add(p.Hostname, p.ID, p.Online,
                {p.IPv4, lowered(p.IPv6, held[0]), daemonNameKey(p.DNSName, held[1])}, outside);
        }
    }

    // Runs hostKey once for each distinct name. The reference stays good while later names are
    // added, as an unordered_map does not move its elements when it grows; seeds relies on that.
    const std::string& key(const std::string& name) const {
        auto it = keys.find(name);
        if (it == keys.end()) it = keys.emplace(name, hostKey(name)).first;
        return it->second;
    }

    // An error alone does not discard a reading that still has zones, whereas tsRead turns down
    // one with an error of its own.
    bool cfRead() const {
        return cf && !cf->FetchedAt.isZero() && !cf->MissingToken && !cf->TokenRefused &&
               (cf->Err.empty() || !cf->Zones.empty());
    }
    // Asked before an origin is looked up. The tailnet index and the Funnel seeds need only a
    // snapshot that is not null.
    bool tsRead() const {
        return ts && !ts->FetchedAt.isZero() && ts->Err.empty() && ts->BackendState == "Running";
    }
    // The error is not tested here: joinTraffic shows it as an unknown link on the hostname it
    // belongs to.
    bool umRead() const { return um && !um->FetchedAt.isZero() && !um->MissingAuth; }
};

// Replaces the whole link, so a tone or sentence given earlier is lost, while `row.problems` keeps
// its entries. Call it before attention, not after. The reference points into `row`.
wayLink& set(wayInRow& row, wayLinkKind kind, wayLinkState state, healthTone tone, std::string name,
             std::string detail = "", std::string sentence = "", std::string id = "") {
    wayLink& l = row.link(kind);
    l = {.kind = kind,
         .state = state,
         .tone = tone,
         .name = std::move(name),
         .detail = std::move(detail),
         .sentence = std::move(sentence),
         .id = std::move(id)};
    return l;
}

// Neutral in tone and adds no problem: the sentence stays on the link alone.
wayLink& unknown(wayInRow& row, wayLinkKind kind, std::string sentence, std::string name = "") {
    return set(row, kind, wayLinkState::unknown, toneNeutral, std::move(name), "",
               std::move(sentence));
}

// A link known with something to see to: its tone, and the sentence a row's problems list.
void attention(wayInRow& row, wayLink& l, healthTone tone, std::string sentence) {
    // Only a bad tone breaks the link; a warning leaves its state as it was.
    if (tone == toneBad) l.state = wayLinkState::broken;
    // The link shows one sentence, its first of the worst tone, while the row lists them all. A
    // paused zone with an expiring certificate keeps "is paused" on the link and has two problems.
    // The empty test serves links set to bad beforehand, whose tone cannot rise any further but
    // which still need their sentence.
    if (toneRank(tone) > toneRank(l.tone) || l.sentence.empty()) {
        l.tone = worseTone(l.tone, tone);
        if (l.sentence.empty() || tone == toneBad) l.sentence = sentence;
    }
    row.problems.push_back({tone, std::move(sentence)});
}

// ---- the Umami website ----

void joinTraffic(wayInRow& row, const readings& r) {
    if (!r.umRead()) return;
    // Fills the link from either form of the snapshot. A failed reading still gets its id, so the
    // website remains identified though it has no figures.
    auto take = [&](const std::string& id, const std::string& name, std::int64_t today,
                    std::int64_t week, std::optional<std::int64_t> before, const std::string& err) {
        if (!err.empty()) {
            unknown(row, wayLinkKind::traffic, "Umami could not read its figures", shownName(name))
                .id = id;
            return;
        }
        row.viewsToday = today;
        row.weekChange = weekChangeText(week, before);
        std::string detail = std::to_string(today) + " views today";
        if (!row.weekChange.empty()) detail += " · " + row.weekChange;
        set(row, wayLinkKind::traffic, wayLinkState::known, toneOK, shownName(name),
            std::move(detail), "", id);
    };
    // A snapshot holds either a list of sites or one website in its own fields. The first site
    // whose domain has the row's key wins; with no match the traffic link stays absent.
    if (r.um->Several) {
        for (const umamiSiteReading& s : r.um->Sites)
            if (!s.Domain.empty() && r.key(s.Domain) == row.key)
                return take(s.ID, siteName(s), s.Today.Pageviews, s.Last7d.Pageviews, s.Prev7d,
                            s.Err);
    } else if (!r.um->WebsiteDomain.empty() && r.key(r.um->WebsiteDomain) == row.key) {
        take(r.um->WebsiteID, r.um->WebsiteDomain, r.um->Today.Pageviews, r.um->Last7d.Pageviews,
             r.um->Prev7d, r.um->Err);
    }
}

// ---- the zone ----

// The zone whose name is the key's longest suffix, label by label.
const cfZone* zoneOf(std::string_view key, const readings& r) {
    // For "a.b.example.org" this tries the full name, then "b.example.org", "example.org" and
    // "org", so a zone for a subdomain wins over its parent. Stepping past the dot keeps each
    // candidate a whole label, and after the last label find gives npos, which ends the loop.
    for (std::size_t at = 0; at != std::string_view::npos;) {
        if (auto z = r.zones.find(std::string(key.substr(at))); z != r.zones.end())
            return z->second;
        at = key.find('.', at);
        if (at != std::string_view::npos) ++at;
    }
    return nullptr;
}

const cfZone* joinZone(wayInRow& row, const seed& s, const readings& r) {
    // A hostname known only as a website may well live outside this account, so having no zone is
    // reported only for names that a rule or record brought in.
    const bool cloudflareRow = s.ingress || s.record;
    if (!r.cfRead()) {
        if (cloudflareRow || s.website) unknown(row, wayLinkKind::zone, "zones not read");
        return nullptr;
    }
    const cfZone* z = zoneOf(row.key, r);
    if (!z) {
        if (cloudflareRow) unknown(row, wayLinkKind::zone, "in no zone of the account");
        return nullptr;
    }
    const std::string name = shownHost(r.key(z->Name));
    wayLink& l = set(row, wayLinkKind::zone, wayLinkState::known, toneOK, name,
                     shownName(z->Paused ? "paused" : z->Status), "", z->ID);
    // Comes before the expiry checks so that, of several bad findings, the pause is the one the
    // link shows.
    if (z->Paused) attention(row, l, toneBad, "zone " + name + " is paused");
    // Certificates are matched by zone ID, registrations further down by name. A zero date means
    // no expiry is known and is passed over, as is one beyond the warning period.
    for (const cfCertificate& c : r.cf->Certificates)
        if (c.ZoneID == z->ID && !c.ExpiresOn.isZero() &&
            dueWithin(c.ExpiresOn, r.now, kExpiryWarning))
            attention(row, l, expiryTone(c.ExpiresOn, r.now),
                      "certificate " + expiresText(c.ExpiresOn, r.now));
    for (const cfRegistration& g : r.cf->Registrations)
        if (r.key(g.Name) == r.key(z->Name) && !g.ExpiresAt.isZero() &&
            dueWithin(g.ExpiresAt, r.now, kExpiryWarning))
            attention(row, l, expiryTone(g.ExpiresAt, r.now),
                      "registration " + expiresText(g.ExpiresAt, r.now));
    return z;
}

// ---- the DNS record and the tunnel ----

const cfTunnel* tunnelWithID(const std::string& id, const cfSnapshot& cf) {
    for (const cfTunnel& t : cf.Tunnels)
        if (t.ID == id) return &t;
    return nullptr;
}

// The tunnel the hostname's traffic goes to: its record's, else the one whose rules name it.
const cfTunnel* joinRecord(wayInRow& row, const seed& s, const cfZone* zone, const readings& r) {
    // Null here leaves the tunnel, rule and origin without a join of their own.
    if (!r.cfRead()) return nullptr;
    if (const cfDnsRecord* d = s.record) {
        std::string detail = d->Proxied ? "proxied" : "not proxied";
        wayLink& l = set(row, wayLinkKind::record, wayLinkState::known, toneOK, shownName(d->Type),
                         std::move(detail), "", d->ID);
        if (!d->Proxied) attention(row, l, toneWarn, "DNS record not proxied");
        // A record that names no tunnel, such as a plain address, does not end the chain: it goes
        // on with the tunnel whose rules name the hostname, if there is one.
        if (d->TunnelID.empty()) return s.ruleTunnel;
        // An ID missing from the list proves the tunnel gone only when the list was read in full,
        // which an empty TunnelsNote stands for. Otherwise the record stays as it is and the
        // tunnel link becomes unknown.
        if (const cfTunnel* t = tunnelWithID(d->TunnelID, *r.cf)) return t;
        if (r.cf->TunnelsNote.empty())
            attention(row, l, toneBad, "points at a tunnel that no longer exists");
        else
            unknown(row, wayLinkKind::tunnel, "tunnels not read");
        return nullptr;
    }
    // A missing record counts as broken only when the records were read and the zone is in the
    // account. With either in doubt the link is unknown, so a failed reading raises no false
    // alarm.
    if (!r.cf->DnsNote.empty()) {
        if (s.ingress || zone) unknown(row, wayLinkKind::record, "DNS records not read");
    } else if (s.ingress && zone) {
        // Left without a name, so its label falls back to the word "record".
        wayLink& l = set(row, wayLinkKind::record, wayLinkState::broken, toneBad, "");
        attention(row, l, toneBad, "no DNS record: nobody can reach it");
    } else if (s.ingress) {
        unknown(row, wayLinkKind::record, "its zone is not the account's");
    }
    // Goes on even after a missing record, so the row still shows how the tunnel behind it fares.
    // For a hostname that no rule names this is null.
    return s.ruleTunnel;
}

std::string connectorsText(const cfTunnel& t) {
    // Sets drop repeats and sort, so the text does not change when connections are listed in
    // another order. Two connectors with connections at B, A and B give "2 connectors · A, B".
    std::set<std::string> colos, versions;
    for (const cfConnector& c : t.Connectors) {
        if (!c.Version.empty()) versions.insert(shownName(c.Version));
        for (const cfTunnelConnection& k : c.Connections)
            if (!k.ColoName.empty()) colos.insert(shownName(k.ColoName));
    }
    auto joined = [](const std::set<std::string>& s) {
        std::string out;
        for (const std::string& x : s) out += (out.empty() ? "" : ", ") + x;
        return out;
    };
    std::string out = std::to_string(t.Connectors.size()) +
                      (t.Connectors.size() == 1 ? " connector" : " connectors");
    if (!colos.empty()) out += " · " + joined(colos);
    if (!versions.empty()) out += " · " + joined(versions);
    return out;
}

void joinTunnel(wayInRow& row, const cfTunnel& t) {
    const std::string name = shownName(t.Name);
    wayLink& l = set(row, wayLinkKind::tunnel, wayLinkState::known, toneOK, name, connectorsText(t),
                     "", t.ID);
    // The link was set to OK above, so "healthy" needs no branch. A status outside the four words,
    // an empty one included, makes the link unknown and adds no problem.
    if (t.Status == "down" || t.Status == "inactive")
        attention(row, l, toneBad, "tunnel " + name + " is " + t.Status);
    else if (t.Status == "degraded")
        attention(row, l, toneWarn, "tunnel " + name + " is degraded");
    else if (t.Status != "healthy")
        l.state = wayLinkState::unknown, l.tone = toneNeutral, l.sentence = "state not read";
}

// ---- the ingress rule ----

// Whether a rule's path (a regular expression, searched as the connector searches it)
// takes `path`. RE2 runs in time linear in the text and refuses what it cannot run so, so
// no pattern from the account can hang the join; one it refuses takes nothing, as the
// connector would not start with it.
bool pathTakes(const std::string& pattern, std::string_view path) {
    // A rule without a path takes every request.
    if (pattern.empty()) return true;
    RE2::Options o;
    // RE2 would otherwise write each pattern it refuses to the log.
    o.set_log_errors(false);
    const RE2 re(pattern, o);
    // PartialMatch is unanchored: "^/api" does not take "/", while "^/" does. ok() must be tested
    // first, as a refused pattern cannot be matched.
    return re.ok() && RE2::PartialMatch(path, re);
}

// Rules are tried in the tunnel's order and the first that takes the hostname and "/" wins, so
// order decides between overlapping ones. With a rule for "^/api" before one for the same hostname
// without a path, the second is returned. An empty hostname takes any.
const cfIngressRule* ruleTaking(const cfTunnel& t, const std::string& key, const readings& r) {
    for (const cfIngressRule& rule : t.Ingress) {
        if (!rule.Hostname.empty() && !ruleHostMatches(r.key(rule.Hostname), key)) continue;
        // The answer depends on the pattern alone, so one cache serves all tunnels and each
        // distinct pattern is compiled once a join.
        auto taken = r.rootPaths.find(rule.Path);
        if (taken == r.rootPaths.end())
            taken = r.rootPaths.emplace(rule.Path, pathTakes(rule.Path, kVisitorPath)).first;
        if (taken->second) return &rule;
    }
    return nullptr;
}

const cfIngressRule* joinRule(wayInRow& row, const cfTunnel& t, const readings& r) {
    // Both checks come before the search because an empty rule list would otherwise look like a
    // missing rule and break the row.
    if (t.ConfigSrc == "local") {
        unknown(row, wayLinkKind::rule, "locally managed: its rules are not read");
        return nullptr;
    }
    if (!t.RulesRead) {
        unknown(row, wayLinkKind::rule, "rules not read");
        return nullptr;
    }
    const cfIngressRule* rule = ruleTaking(t, row.key, r);
    // The catch-all answering with a status takes nothing: visitors get its error page.
    if (!rule || (rule->Hostname.empty() && rule->Service.starts_with("http_status:"))) {
        // The name is the status service when the catch-all took the request and empty when
        // nothing did. Returning null afterwards keeps joinOrigin from looking for a machine.
        wayLink& l = set(row, wayLinkKind::rule, wayLinkState::broken, toneBad,
                         rule ? shownName(rule->Service) : "");
        attention(row, l, toneBad, "no ingress rule: the tunnel answers 404");
        return nullptr;
    }
    std::string detail = rule->Hostname.empty() ? "catch-all" : shownName(rule->Hostname);
    if (!rule->Path.empty()) detail += " " + shownName(rule->Path);
    set(row, wayLinkKind::rule, wayLinkState::known, toneOK, shownName(rule->Service),
        std::move(detail));
    return rule;
}

// ---- the origin ----

// The host of a service URL ("http://[fd7a::1]:8080/x" → "fd7a::1"), lowered; nullopt
// when it does not parse.
std::optional<std::string> serviceHost(std::string_view service) {
    const auto scheme = service.find("://");
    if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
    std::string_view rest = service.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host;
    // Brackets are handled apart because the colons of an IPv6 address would otherwise end the
    // host at the first of them.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (host.empty()) return std::nullopt;
    return toLower(host);
}

// An endpoint's host: "203.0.113.7:41641" → "203.0.113.7", "[2001:db8::1]:41641" →
// "2001:db8::1".
std::string endpointHost(std::string_view endpoint) {
    if (endpoint.starts_with('[')) {
        const auto close = endpoint.find(']');
        return toLower(endpoint.substr(1, close == std::string_view::npos ? close : close - 1));
    }
    // A single colon sets off a port. Two or more mean a bare IPv6 address such as "2001:db8::1",
    // which is kept whole.
    const auto colon = endpoint.find(':');
    if (colon != std::string_view::npos && endpoint.find(':', colon + 1) == std::string_view::npos)
        endpoint = endpoint.substr(0, colon);
    return toLower(endpoint);
}

std::vector<machine> machinesAt(const readings& r, const std::string& host) {
    std::vector<machine> out;
    // The host as written finds IPs, the key finds names spelt differently. The first hit ends the
    // search, so a host equal to its own key does not count its machines twice.
    for (const auto& found : {r.byAddress.find(host), r.byAddress.find(r.key(host))}) {
        if (found == r.byAddress.end()) continue;
        for (std::size_t i : found->second) out.push_back(r.machines[i]);
        break;
    }
    return out;
}

// The peers with one of the tunnel's connectors' public addresses among their endpoints.
std::vector<machine> machinesByEndpoint(const readings& r, const cfTunnel& t) {
    // A machine reached through several connections is counted once, so a size of one really means
    // one candidate. Peers behind the same public address all appear, which joinOrigin reports as
    // ambiguous.
    std::set<std::size_t> found;
    for (const cfConnector& c : t.Connectors)
        for (const cfTunnelConnection& k : c.Connections)
            if (auto at = r.byEndpoint.find(endpointHost(k.OriginIP));
                !k.OriginIP.empty() && at != r.byEndpoint.end())
                found.insert(at->second.begin(), at->second.end());
    std::vector<machine> out;
    for (std::size_t i : found) out.push_back(r.machines[i]);
    return out;
}

std::string namesOf(const std::vector<machine>& ms) {
    std::string out;
    for (const machine& m : ms) out += (out.empty() ? "" : ", ") + m.name;
    return out;
}

bool onConnector(const std::string& host) {
    // Expects a host already lowered, as serviceHost returns it. These names mean the machine the
    // connector runs on, so looking them up among the tailnet's addresses would find nothing.
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

void joinOrigin(wayInRow& row, const cfTunnel& t, const cfIngressRule& rule, const readings& r) {
    const std::string& service = rule.Service;
    // A Unix socket is on the connector's own machine, so it is treated as "localhost" below and
    // never given to serviceHost, which would refuse it for lack of "://".
    const bool unixSocket = service.starts_with("unix:") || service.starts_with("unix+tls:");
    if (!unixSocket && service.find("://") == std::string::npos &&
        (service.starts_with("http_status:") || service == "hello_world" || service == "bastion"))
        return;  // the connector answers itself: no origin
    const auto host = unixSocket ? std::optional<std::string>("localhost") : serviceHost(service);
    if (!host) {
        unknown(row, wayLinkKind::origin, "the service does not parse");
        return;
    }
    // Comes before both lookups: with the tailnet unread, an empty result would be reported as
    // "not on the tailnet".
    if (!r.tsRead()) {
        unknown(row, wayLinkKind::origin, "tailnet not read", shownName(*host));
        return;
    }
    if (onConnector(*host)) {
        // One match is an inference, not proof, and the detail says so. wayLinkLabel tests for the
        // leading "probably " to show the whole phrase in place of the name, so the two wordings
        // must change together.
        const auto found = machinesByEndpoint(r, t);
        if (found.size() == 1)
            set(row, wayLinkKind::origin, wayLinkState::known, toneOK, found[0].name,
                "probably " + found[0].name + ", by its public address", "", found[0].id);
        else if (found.size() > 1)
            unknown(row, wayLinkKind::origin, "ambiguous: " + namesOf(found));
        else
            unknown(row, wayLinkKind::origin, "not on the tailnet", shownName(*host));
        return;
    }
    const auto found = machinesAt(r, *host);
    if (found.empty()) {
        unknown(row, wayLinkKind::origin, "not on the tailnet", shownName(*host));
    } else if (found.size() > 1) {
        unknown(row, wayLinkKind::origin, "ambiguous: " + namesOf(found));
    } else {
        // Set to OK first, then broken by attention if the peer is offline, which also puts the
        // sentence among the row's problems.
        wayLink& l = set(row, wayLinkKind::origin, wayLinkState::known, toneOK, found[0].name,
                         found[0].online ? "online" : "offline", "", found[0].id);
        if (!found[0].online) attention(row, l, toneBad, "origin " + found[0].name + " is offline");
    }
}

// ---- Funnel ----

void joinFunnel(wayInRow& row, const servedAddress& a, const readings& r) {
    // Tells wayChain to put the origin before the rule. This step runs last in joinRow, so its
    // rule and origin replace those a Cloudflare tunnel may have given.
    row.funnel = true;
    set(row, wayLinkKind::rule, wayLinkState::known, toneOK, shownName(a.Target),
        shownName(a.Path));
    wayLink& l = set(row, wayLinkKind::origin, wayLinkState::known, toneOK,
                     shownName(r.ts->Hostname), "this node");
    // Being public is itself a warning, so a row with a Funnel address is not shown as healthy
    // even when nothing is down.
    attention(row, l, toneWarn, "public through Funnel");
}

// ---- the rows ----

std::map<std::string, seed> seeds(const readings& r) {
    // Keyed by hostKey, so different spellings of a hostname from the several sources meet in one
    // seed and make one row.
    std::map<std::string, seed> out;
    if (r.cfRead()) {
        for (const cfTunnel& t : r.cf->Tunnels)
            for (const cfIngressRule& rule : t.Ingress) {
                if (rule.Hostname.empty()) continue;
                seed& s = out[r.key(rule.Hostname)];
                s.ingress = true;
                // With the same hostname in the rules of two tunnels, the first listed is kept.
                if (!s.ruleTunnel) s.ruleTunnel = &t;
            }
        for (const cfDnsRecord& d : r.cf->DnsRecords) {
            const std::string& key = r.key(d.Name);
            // Must be asked before `out[key]`, which would create the entry. It also relies on the
            // tunnels having been walked first: a plain record joins a row that a rule already
            // made but starts none itself.
            const bool named = out.count(key) > 0;
            if (d.TunnelID.empty() && !named) continue;  // not a way in through a tunnel
            seed& s = out[key];
            // The first record is kept until one that points at a tunnel turns up. An address
            // record followed by a tunnel's gives the tunnel's, and further ones change nothing.
            if (!s.record || (s.record->TunnelID.empty() && !d.TunnelID.empty())) s.record = &d;
        }
    }
    if (r.umRead()) {
        if (r.um->Several) {
            for (const umamiSiteReading& w : r.um->Sites)
                if (!r.key(w.Domain).empty()) out[r.key(w.Domain)].website = true;
        } else if (!r.key(r.um->WebsiteDomain).empty()) {
            out[r.key(r.um->WebsiteDomain)].website = true;
        }
    }
    // Does not depend on the Cloudflare reading, so Funnel hostnames are listed without it. Of
    // several Funnel addresses for one host the first is kept.
    if (r.ts)
        for (const servedAddress& a : r.ts->Serving)
            if (a.Funnel && !r.key(a.Host).empty() && !out[r.key(a.Host)].funnel)
                out[r.key(a.Host)].funnel = &a;
    return out;
}

wayInRow joinRow(const std::string& key, const seed& s, const readings& r) {
    wayInRow row;
    row.key = key;
    row.hostname = shownHost(key);
    // Gives absent links their kind too. The cast needs the kinds to be numbered from zero in the
    // order of the array.
    for (std::size_t i = 0; i < kWayLinks; ++i) row.links[i].kind = static_cast<wayLinkKind>(i);
    joinTraffic(row, r);
    // A hostname known only from Funnel, or from Funnel and a website, does not pass through the
    // tunnel chain, so its zone and record are not asked for.
    if (s.ingress || s.record || !s.funnel) {
        const cfZone* zone = joinZone(row, s, r);
        if (const cfTunnel* t = joinRecord(row, s, zone, r)) {
            joinTunnel(row, *t);
            if (const cfIngressRule* rule = joinRule(row, *t, r)) joinOrigin(row, *t, *rule, r);
        }
    }
    if (s.funnel) joinFunnel(row, *s.funnel, r);
    // The worst link decides the row's tone. A warning on the zone therefore outlasts an unknown
    // tunnel, whereas OK links beside an unknown one end up neutral just below.
    for (const wayLink& l : row.links) row.tone = worseTone(row.tone, l.tone);
    // Healthy is every link known and up: a link not read leaves a row with nothing wrong
    // unknown (muted), never broken.
    if (row.tone == toneOK && std::any_of(row.links.begin(), row.links.end(), [](const wayLink& l) {
            return l.state == wayLinkState::unknown;
        }))
        row.tone = toneNeutral;
    // Broken first, then what needs attention, each in the chain's order.
    std::stable_sort(row.problems.begin(), row.problems.end(),
                     [](const wayProblem& a, const wayProblem& b) {
                         return toneRank(a.tone) > toneRank(b.tone);
                     });
    return row;
}

}  // namespace

std::string_view wayLinkName(wayLinkKind kind) {
    // Indexed by the enum's value, so the words must stand in the order of wayLinkKind, and a new
    // kind needs one here.
    constexpr std::string_view names[] = {"traffic", "zone", "record", "tunnel", "rule", "origin"};
    return names[static_cast<std::size_t>(kind)];
}

std::string_view wayLinkStateName(wayLinkState state) {
    // Tied to the order of wayLinkState in the same way.
    constexpr std::string_view names[] = {"none", "known", "unknown", "broken"};
    return names[static_cast<std::size_t>(state)];
}

std::size_t waysIn::brokenCount() const {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](const wayInRow& r) { return r.broken(); }));
}

healthTone waysIn::tone() const {
    // Starting at neutral makes a map without rows neutral, not healthy.
    healthTone worst = toneNeutral;
    for (const wayInRow& r : rows) worst = worseTone(worst, r.tone);
    return worst;
}

waysIn joinWaysIn(const statusSnapshot* tailscale, const cfSnapshot* cloudflare,
                  const umamiSnapshot* umami, const Time& now) {
    const readings r{tailscale, cloudflare, umami, now};
    waysIn out;
    out.at = now;
    // Rows come out in key order, and the stable sort below keeps that order for rows equal in
    // tone and hostname, so the same readings list the same way each time.
    for (const auto& [key, s] : seeds(r)) out.rows.push_back(joinRow(key, s, r));
    std::stable_sort(out.rows.begin(), out.rows.end(), [](const wayInRow& a, const wayInRow& b) {
        if (toneRank(a.tone) != toneRank(b.tone)) return toneRank(a.tone) > toneRank(b.tone);
        return a.hostname < b.hostname;
    });
    return out;
}

// The pointers reach into `row`, so it must outlive the result and must not be a temporary. Absent
// links are left out.
std::vector<const wayLink*> wayChain(const wayInRow& row) {
    std::vector<const wayLink*> out;
    auto add = [&](wayLinkKind k) {
        if (row.link(k).state != wayLinkState::none) out.push_back(&row.link(k));
    };
    for (wayLinkKind k :
         {wayLinkKind::traffic, wayLinkKind::zone, wayLinkKind::record, wayLinkKind::tunnel})
        add(k);
    // Through Funnel a visitor reaches the node first and then what it serves, so the last two
    // links change places.
    if (row.funnel) {
        add(wayLinkKind::origin);
        add(wayLinkKind::rule);
    } else {
        add(wayLinkKind::rule);
        add(wayLinkKind::origin);
    }
    return out;
}

std::string wayChainText(const wayInRow& row, bool withWhy) {
    std::string out;
    for (const wayLink* l : wayChain(row)) {
        std::string text = wayLinkLabel(*l);
        // Gives, for instance, "zone (zones not read)". A broken link gets only its mark here; its
        // sentence is among the row's problems.
        if (withWhy && l->state == wayLinkState::unknown && !l->sentence.empty())
            text += " (" + l->sentence + ")";
        if (l->state == wayLinkState::broken) text = withHealthMark(toneBad, text);
        out += (out.empty() ? "" : " → ") + text;
    }
    return out;
}

std::string hostnamesText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " hostname" : " hostnames");
}

std::string wayLinkLabel(const wayLink& l) {
    std::string text = l.name;
    // A website read well shows its figures instead of its name; one that failed has no detail and
    // keeps the name.
    if (l.kind == wayLinkKind::traffic && l.state == wayLinkState::known) text = l.detail;
    // Type and detail together, as in "CNAME proxied". A missing record has neither and takes the
    // fallback below.
    if (l.kind == wayLinkKind::record && !l.detail.empty())
        text += (text.empty() ? "" : " ") + l.detail;
    if (l.kind == wayLinkKind::origin && l.detail.starts_with("probably ")) text = l.detail;
    // No label is empty, so each link in the chain's text can be seen even when nothing is known
    // of it.
    if (text.empty()) text = std::string(wayLinkName(l.kind));
    return text;
}

}  // namespace meshdeck
