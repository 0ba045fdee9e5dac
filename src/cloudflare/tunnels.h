#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cloudflare/snapshot.h"
#include "verdict/alerts.h"

namespace meshdeck {

// A tunnel's words, as its row, its screen and its notices say them.

// A tunnel's row: "2 connections · fra08 ams01 · 2025.10.1" (connector versions that differ
// are each said), empty for a tunnel whose connectors are not read (inactive).
std::string tunnelConnectionsLine(const cfTunnel& t);
// The hostnames it serves: its ingress rules' in order, then the DNS records' that point at
// it; "shop.example.org, wiki.example.org +3".
std::vector<std::string> tunnelHostnames(const cfSnapshot& s, const cfTunnel& t);
std::string tunnelHostsLine(const std::vector<std::string>& hosts);
// "down since 14:05" (a day or more ago: with its date) for a tunnel down or inactive since
// its connections went; else empty.
std::string tunnelDownSince(const cfTunnel& t, const Time& at);

// What a tunnel did between two readings of the account, as its own notice: the tunnel's id
// keeps its notices on one place, so that its recovery replaces its going down.
struct tunnelEvent {
    std::string id;
    std::string name;
    notice told;  // "Tunnel office is down · 0 connectors", "Tunnel office is back · 2 connectors"
};

// The events owed from `before` to `after` at `at`: each tunnel both list that went down, or
// came back from down (healthy or degraded again; inactive is not back), of those the
// operator watches (`watched`, by id) or that carry a DNS record. A tunnel first listed in
// `after` did not change; nothing is told of a reading that failed.
std::vector<tunnelEvent> tunnelEvents(const cfSnapshot& before, const cfSnapshot& after,
                                      const std::function<bool(std::string_view id)>& watched,
                                      const Time& at);

}  // namespace meshdeck
