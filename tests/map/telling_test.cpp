// The map's notices: a break told once however its links change meanwhile, its end told in
// its place, nothing for what the first whole map already showed.
#include "map/telling.h"

#include <gtest/gtest.h>

#include "estate.h"

namespace meshdeck {
namespace {

using testing::estate;

// Each notice as "key | summary | body", "!" after it when urgent, "(back)" on recovery.
std::vector<std::string> told(wayTelling& telling, const estate& e, bool baseline = false) {
    std::vector<std::string> out;
    for (const wayNotice& n : telling.review(e.join(), baseline))
        out.push_back(n.key + " | " + n.told.summary + " | " + n.told.body +
                      (n.told.critical ? " !" : "") + (n.recovered ? " (back)" : ""));
    return out;
}

using Told = std::vector<std::string>;

TEST(WayTelling, ABreakIsToldOnceAndItsEndReplacesIt) {
    wayTelling telling;
    estate e;
    EXPECT_EQ(told(telling, e, true), Told{});
    EXPECT_EQ(told(telling, e), Told{});

    e.cf.Tunnels[0].Status = "down";
    EXPECT_EQ(told(telling, e),
              Told{"shop.example.org | shop.example.org: tunnel office is down | example.org → "
                   "CNAME proxied → × office → http://100.64.0.2:8080 → build-box !"});
    EXPECT_EQ(told(telling, e), Told{});  // the same break, read again
    // Another link of the same chain breaking too is the same break: not told again.
    e.ts.Peers[0].Online = false;
    EXPECT_EQ(told(telling, e), Told{});
    e.cf.Tunnels[0].Status = "healthy";  // the origin alone keeps it broken
    EXPECT_EQ(told(telling, e), Told{});

    e.ts.Peers[0].Online = true;
    EXPECT_EQ(told(telling, e),
              Told{"shop.example.org | shop.example.org: ✓ reachable again | example.org → CNAME "
                   "proxied → office → http://100.64.0.2:8080 → build-box (back)"});
    EXPECT_EQ(told(telling, e), Told{});

    // A new break is a new notice; one that ends by the hostname leaving the map says so.
    e.cf.Tunnels[0].Status = "down";
    EXPECT_EQ(told(telling, e).size(), 1u);
    e.cf.Tunnels[0].Ingress[0].Hostname = "other.example.org";
    e.cf.DnsRecords.clear();
    const Told gone = told(telling, e);
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(gone.front(),
              "shop.example.org | shop.example.org: no longer listed | no service names it now "
              "(back)");
}

TEST(WayTelling, WhatTheFirstWholeMapShowedIsNotToldNorItsEnd) {
    wayTelling telling;
    estate e;
    e.cf.Tunnels[0].Status = "down";
    EXPECT_EQ(told(telling, e, true), Told{});
    EXPECT_EQ(told(telling, e), Told{});  // still the break the operator saw at the start
    e.cf.Tunnels[0].Status = "degraded";
    EXPECT_EQ(told(telling, e), Told{});
    e.cf.Tunnels[0].Status = "down";  // broken again, after the start: told
    EXPECT_EQ(told(telling, e).size(), 1u);
    e.cf.Tunnels[0].Status = "degraded";  // its end, with what is left to see to
    EXPECT_EQ(told(telling, e),
              Told{"shop.example.org | shop.example.org: ! reachable | tunnel office is degraded "
                   "(back)"});
}

}  // namespace
}  // namespace meshdeck
