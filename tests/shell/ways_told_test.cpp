// A broken way in as the desktop is told of it: through the card watch, once the three
// services have answered, once a break, its end under the same key, nothing while muted.
#include <gtest/gtest.h>

#include "map/estate.h"
#include "support/app_fixture.h"

namespace meshdeck {
namespace {

using testing::estate;

class WaysTold : public ::testing::Test {
  protected:
    WaysTold() {
        a.cards().tell({.notifyWay = [this](const wayNotice& n) {
            told.push_back(n.key + " | " + n.told.summary + (n.recovered ? " (back)" : ""));
        }});
    }
    // Stores the estate's readings and reviews after each, as the window does.
    void read(const estate& e, bool umami = true) {
        a.services().tailscale.set(e.ts);
        a.cards().review(nullptr);
        a.services().cloudflare.set(e.cf);
        a.cards().review(nullptr);
        if (umami) {
            umamiSnapshot u = e.um;
            u.FetchedAt = now();
            a.services().umami.set(u);
            a.cards().review(nullptr);
        }
    }

    testing::testApp a;
    std::vector<std::string> told;
};

TEST_F(WaysTold, OnceABreakAndItsEndUnderTheSameKey) {
    estate e;
    e.cf.Tunnels[0].Status = "down";
    read(e, false);  // Umami has not answered: what the map shows is not yet a break
    EXPECT_TRUE(told.empty());
    e.cf.Tunnels[0].Status = "healthy";
    read(e);  // the first whole map: what is compared with
    EXPECT_TRUE(told.empty());

    e.cf.Tunnels[0].Status = "down";
    read(e);
    read(e);  // each service's reading again, the same break
    EXPECT_EQ(
        told,
        (std::vector<std::string>{"shop.example.org | shop.example.org: tunnel office is down"}));
    e.cf.Tunnels[0].Status = "healthy";
    read(e);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], "shop.example.org | shop.example.org: ✓ reachable again (back)");
}

TEST_F(WaysTold, ABreakWhileMutedIsToldAfterIfItIsStillThere) {
    estate e;
    read(e);
    a.cards().mute(addDuration(now(), std::chrono::hours(1)));
    e.cf.Tunnels[0].Status = "down";
    read(e);
    EXPECT_TRUE(told.empty());
    a.cards().mute(std::nullopt);
    a.cards().review(nullptr);
    EXPECT_EQ(
        told,
        (std::vector<std::string>{"shop.example.org | shop.example.org: tunnel office is down"}));
}

}  // namespace
}  // namespace meshdeck
