/*
 * Builds one healthy, consistent set of readings and joins it into the map under test. The
 * constructor fills the tailnet and Cloudflare snapshots so that their ids and addresses refer to
 * one another, and leaves the Umami one at its defaults. A test then changes the public fields and
 * calls join(), which reads them as they stand at that moment. The static helpers make further
 * tunnels and records of the same shape.
 */
#pragma once

// A small estate of the three services' readings, for the map's tests.

#include "map/ways_in.h"

namespace meshdeck::testing {

// Fixed instant that serves as both the fetch time and the join's present, so days left don't
// depend on the clock.
inline const Time kNow = Time::fromUnixSeconds(1'800'000'000);

// A small estate: this node "desk", the peers build-box (online, public address
// 203.0.113.7), Old-Laptop (offline) and nas (public address 198.51.100.9); the zone
// example.org; the tunnel office taking shop.example.org to build-box, with its record.
struct estate {
    statusSnapshot ts;
    cfSnapshot cf;
    umamiSnapshot um;

    estate() {
        ts.FetchedAt = kNow;
        ts.BackendState = "Running";
        ts.Hostname = "desk";
        ts.IPv4 = "100.64.0.1";
        ts.DNSName = "desk.tail9c3e.ts.net";
        ts.Online = true;
        // Tests reach peers by position, such as Peers[0] for build-box and Peers[2] for nas, so
        // the order matters.
        ts.Peers = {
            {.ID = "p2",
             .Hostname = "build-box",
             .DNSName = "build-box.tail9c3e.ts.net",
             .Online = true,
             .IPv4 = "100.64.0.2",
             .IPv6 = "fd7a:115c:a1e0::2",
             .Addrs = {"203.0.113.7:41641", "[2001:db8::7]:41641"},
             .CurAddr = "203.0.113.7:41641"},
            {.ID = "p3",
             .Hostname = "Old-Laptop",
             .DNSName = "old-laptop.tail9c3e.ts.net",
             .Online = false,
             .IPv4 = "100.64.0.3"},
            {.ID = "p4",
             .Hostname = "nas",
             .DNSName = "nas.tail9c3e.ts.net",
             .Online = true,
             .IPv4 = "100.64.0.4",
             .Addrs = {"198.51.100.9:41641"}},
        };
        cf.FetchedAt = kNow;
        cf.Zones = {{.ID = "z1", .Name = "example.org", .Status = "active"}};
        cf.Tunnels = {tunnel("t1", "office", "http://100.64.0.2:8080")};
        cf.DnsRecords = {record("shop.example.org", "t1")};
    }

    static cfTunnel tunnel(std::string id, std::string name, std::string service,
                           std::string host = "shop.example.org") {
        cfTunnel t{.ID = std::move(id),
                   .Name = std::move(name),
                   .Status = "healthy",
                   .ConfigSrc = "cloudflare",
                   .RulesRead = true};
        t.Connectors = {{.ID = "c1",
                         .Version = "2024.6.1",
                         .Connections = {{.ColoName = "fra08", .OriginIP = "203.0.113.7"}}}};
        // The last rule has no hostname and takes what the earlier ones did not, so tests insert
        // new rules at the front.
        t.Ingress = {{.Hostname = std::move(host), .Service = std::move(service)},
                     {.Service = "http_status:404"}};
        return t;
    }
    static cfDnsRecord record(std::string name, std::string tunnel) {
        // Initializers run in order, so the ID is built from the name before the name is moved
        // away.
        return {.ID = "r-" + name,
                .ZoneID = "z1",
                .Name = std::move(name),
                .Type = "CNAME",
                .Content = tunnel + ".cfargotunnel.com",
                .Proxied = true,
                .TunnelID = tunnel};
    }

    waysIn join() const { return joinWaysIn(&ts, &cf, &um, kNow); }
};

}  // namespace meshdeck::testing
