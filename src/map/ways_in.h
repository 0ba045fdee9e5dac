#pragma once

// "Ways in": every public hostname, end to end, from the latest readings of the three
// services (never a fetch of its own): the Umami website that counts its visitors, the
// zone, the DNS record, the tunnel, the ingress rule that takes it and the tailnet peer
// that serves it, each link known, unknown (what the token may not read) or broken, with
// the broken ones said in one line each.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloudflare/snapshot.h"
#include "platform/clock.h"
#include "tailscale/snapshot.h"
#include "umami/snapshot.h"
#include "verdict/tone.h"

namespace meshdeck {

// The links of a chain, in the order it is walked (down, so it can never loop).
enum class wayLinkKind { traffic, zone, record, tunnel, rule, origin };
inline constexpr std::size_t kWayLinks = 6;
// "traffic", "zone", "record", "tunnel", "rule", "origin".
std::string_view wayLinkName(wayLinkKind kind);

// none: not on this hostname's way (a Funnel address has no zone); known: read and up,
// or read with something to see to (its tone says which); unknown: not read (the token
// may not, the service is not set up, the tunnel is locally managed); broken: visitors
// do not get through here.
enum class wayLinkState { none, known, unknown, broken };
std::string_view wayLinkStateName(wayLinkState state);

struct wayLink {
    wayLinkKind kind = wayLinkKind::traffic;
    wayLinkState state = wayLinkState::none;
    healthTone tone = toneNeutral;  // ok, attention, failed; neutral when unknown or none
    std::string name;    // shown: "example.org", "office", "build-box", "http://localhost:8080"
    std::string detail;  // shown: "active", "CNAME · proxied", "2 connectors · fra08 · 2024.6.1"
    // What is wrong, in one line ("tunnel office is down"), or why it is unknown ("not on
    // the tailnet"); empty when up.
    std::string sentence;
    std::string id;  // the website's, zone's, record's, tunnel's or peer's id, to open it
};

// A link's problem, as a row lists it.
struct wayProblem {
    healthTone tone = toneWarn;  // failed or attention
    std::string text;            // "tunnel office is down"
    bool operator==(const wayProblem&) const = default;
};

// One public hostname and its chain.
struct wayInRow {
    std::string hostname;  // shown (the Unicode form)
    std::string key;       // the lowered ASCII form: one row per key
    bool funnel = false;   // served by this node through Funnel
    std::array<wayLink, kWayLinks> links;
    // The worst link's; healthy only when every link is known and up, unknown (neutral)
    // when nothing is wrong but a link was not read.
    healthTone tone = toneNeutral;
    // What is wrong along the chain, one line each, the worst first (in the chain's order
    // within a tone).
    std::vector<wayProblem> problems;
    // The Umami website's figures, when one has the hostname as its domain.
    std::optional<std::int64_t> viewsToday;
    std::string weekChange;  // "+16 % vs the week before"; empty without the week before

    const wayLink& link(wayLinkKind k) const { return links[static_cast<std::size_t>(k)]; }
    wayLink& link(wayLinkKind k) { return links[static_cast<std::size_t>(k)]; }
    bool broken() const { return tone == toneBad; }
};

// The map: its rows, the worst first, then by hostname.
struct waysIn {
    Time at;  // the `now` it was joined at (certificates are judged against it)
    std::vector<wayInRow> rows;

    std::size_t brokenCount() const;
    healthTone tone() const;  // the worst row's; neutral with no rows
};

// The links a row's chain shows, in its order, those on its way only: the website, zone,
// record, tunnel, rule and origin; a Funnel row goes from this node to what it serves.
std::vector<const wayLink*> wayChain(const wayInRow& row);
// A link as a line names it: the website's figures, the record's type and proxying, a
// peer found by its public address as such ("probably build-box, by its public address"),
// else its name, else its kind.
std::string wayLinkLabel(const wayLink& l);
// The chain as a line: "example.org → CNAME proxied → × home-lab → http://… → nas", each
// broken link marked; `withWhy`: an unknown link with why after it ("(tunnels not read)").
std::string wayChainText(const wayInRow& row, bool withWhy = false);
// "1 hostname", "3 hostnames".
std::string hostnamesText(std::size_t n);

// The join, hostname by hostname, of the services' latest readings (any may be null: not
// read), judged at `now`. Pure: the same readings give the same map.
waysIn joinWaysIn(const statusSnapshot* tailscale, const cfSnapshot* cloudflare,
                  const umamiSnapshot* umami, const Time& now);

}  // namespace meshdeck
